/*
 * Adds up the bytes a pass will write under the temporary folder and throws before the download
 * when they do not fit. The packs come from the run's outdated and corrupted sets, which must be
 * filled first, and the archive sizes from the release. An archive with no listed sizes counts as
 * nothing, and unknown free space lets the pass go on.
 */
#include "core/update/FreeSpaceCheck.h"

#include <system_error>

#include "core/locale/Localizer.h"
#include "core/status/ProgressText.h"
#include "core/trace/CallTrace.h"
#include "core/trace/ErrorReport.h"
#include "core/update/StageError.h"
#include "core/update/StageErrorCodes.h"

namespace launcher {
namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kMegabyte = 1024 * 1024;

std::uint64_t ExistingSize(const fs::path& file) {
    std::error_code ec;
    std::uintmax_t size = fs::file_size(file, ec);
    return ec ? 0 : size;
}

// Rounds up: a single byte already reads as 1 MB, and 1048577 bytes as 2 MB.
std::string Megabytes(std::uint64_t bytes) { return std::to_string((bytes + kMegabyte - 1) / kMegabyte) + " MB"; }

}  // namespace

void CheckFreeSpace(const UpdateRun& run) {
    TRACE_FUNCTION();
    if (!run.Release()) return;
    const LauncherSettings& settings = run.Settings();
    auto listed = [&](const std::string& torrent) -> const ReleaseFile* {
        const ReleaseFile* file = run.Release()->Find(settings.PatchStoreUrl + torrent);
        return file && file->role == ReleaseRole::kTorrent ? file : nullptr;
    };
    // What an archive adds: the rest of its download and what it unpacks to.
    auto archiveNeeds = [&](const std::string& stem) -> std::uint64_t {
        const ReleaseFile* file = listed(stem + settings.TorrentExt);
        if (!file || !file->archiveBytes || !file->unpackedBytes) return 0;
        std::uint64_t present = ExistingSize(run.InTemp(stem + settings.ZipExt));
        // Compared before subtracting because the type is unsigned: 100 bytes listed and 30
        // present leave 70, while 120 present leave 0 instead of wrapping to a huge number.
        std::uint64_t rest = *file->archiveBytes > present ? *file->archiveBytes - present : 0;
        return rest + *file->unpackedBytes;
    };
    std::uint64_t needed = 0;
    for (const std::string& name : run.outdated) {
        needed += archiveNeeds(name + "." + run.ChecksumText(name));
        // The pack is rebuilt beside the old one: about as large as the
        // newest whole pack, or the installed one when that is not listed.
        const ReleaseFile* whole = listed(name + settings.TorrentExt);
        needed += whole && whole->unpackedBytes ? *whole->unpackedBytes : ExistingSize(run.PackFile(name));
    }
    // No rebuilt pack is added here: what a whole archive unpacks to is itself the file moved into
    // place.
    for (const std::string& name : run.corrupted) needed += archiveNeeds(name);
    if (needed == 0) return;

    const fs::path folder = run.TempFolder();
    std::optional<std::uint64_t> free;
    if (run.Options().freeSpace) {
        free = run.Options().freeSpace(folder);
    } else {
        std::error_code ec;
        fs::space_info space = fs::space(folder, ec);
        // On an error `free` stays empty, and the comparison below is skipped.
        if (!ec) free = space.available;
    }
    if (free && *free < needed) {
        throw StageError(
            "FILEACCESS_ERROR_MSG", stage_codes::kNoFreeSpace,
            folder.string() + ": the update needs " + Megabytes(needed) + ", " + Megabytes(*free) + " are free");
    }
}

}  // namespace launcher
