// Free space first: a pass that cannot fit stops before it downloads, with
// the folder, the space it needs and the space there is, instead of failing
// half-way through a download or an extraction.

#include <system_error>

#include "core/locale/Localizer.h"
#include "core/status/ProgressText.h"
#include "core/trace/CallTrace.h"
#include "core/trace/ErrorReport.h"
#include "core/update/UpdateThread.h"

namespace launcher {
namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kMegabyte = 1024 * 1024;

std::uint64_t ExistingSize(const fs::path& file) {
    std::error_code ec;
    std::uintmax_t size = fs::file_size(file, ec);
    return ec ? 0 : size;
}

std::string Megabytes(std::uint64_t bytes) { return std::to_string((bytes + kMegabyte - 1) / kMegabyte) + " MB"; }

}  // namespace

void CUpdateThread::CheckFreeSpace() const {
    TRACE_FUNCTION();
    if (!release_) return;
    auto listed = [this](const std::string& torrent) -> const ReleaseFile* {
        const ReleaseFile* file = release_->Find(settings_.PatchStoreUrl + torrent);
        return file && file->role == ReleaseRole::Torrent ? file : nullptr;
    };
    // What an archive adds: the rest of its download and what it unpacks to.
    auto archiveNeeds = [&](const std::string& stem) -> std::uint64_t {
        const ReleaseFile* file = listed(stem + settings_.TorrentExt);
        if (!file || !file->archiveBytes || !file->unpackedBytes) return 0;
        std::uint64_t present = ExistingSize(InTemp(stem + settings_.ZipExt));
        std::uint64_t rest = *file->archiveBytes > present ? *file->archiveBytes - present : 0;
        return rest + *file->unpackedBytes;
    };
    std::uint64_t needed = 0;
    for (const std::string& name : outdated_) {
        needed += archiveNeeds(name + "." + ChecksumText(name));
        // The pack is rebuilt beside the old one: about as large as the
        // newest whole pack, or the installed one when that is not listed.
        const ReleaseFile* whole = listed(name + settings_.TorrentExt);
        needed += whole && whole->unpackedBytes ? *whole->unpackedBytes : ExistingSize(PackFile(name));
    }
    for (const std::string& name : corrupted_) needed += archiveNeeds(name);
    if (needed == 0) return;

    const fs::path folder = TempFolder();
    std::optional<std::uint64_t> free;
    if (options_.freeSpace) {
        free = options_.freeSpace(folder);
    } else {
        std::error_code ec;
        fs::space_info space = fs::space(folder, ec);
        if (!ec) free = space.available;
    }
    if (free && *free < needed) {
        RaiseError(getL("FILEACCESS_ERROR_MSG") + "\n" + folder.string() + ": the update needs " + Megabytes(needed) +
                       ", " + Megabytes(*free) + " are free",
                   __LINE__);
    }
}

}  // namespace launcher
