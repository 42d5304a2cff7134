#include "core/patch/archive/LibzipExtraction.h"

#include <fcntl.h>
#include <zip.h>

#include <cstdint>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/UniqueFd.h"
#include "core/trace/CallTrace.h"
#include "core/patch/archive/EntryFilter.h"
#include "platform/FileSystem.h"

namespace launcher {

using platform::UniqueFd;
using platform::WriteAll;
namespace {

namespace fs = std::filesystem;

// Larger than the 1 KiB reads this path used to make: fewer calls, same bytes.
constexpr std::size_t kCopyPiece = 64 * 1024;

struct ArchiveCloser {
    void operator()(zip_t* archive) const {
        if (zip_close(archive) != 0) zip_discard(archive);
    }
};
struct EntryCloser {
    void operator()(zip_file_t* entry) const { zip_fclose(entry); }
};
using ArchiveHandle = std::unique_ptr<zip_t, ArchiveCloser>;
using EntryHandle = std::unique_ptr<zip_file_t, EntryCloser>;

bool IsFolderName(const std::string& name) {
    TRACE_FUNCTION();
    return !name.empty() && (name.back() == '/' || name.back() == '\\');
}

// Copies the open entry into `output`; false on a read or write error.
bool CopyEntry(zip_file_t* entry, int output, std::vector<char>& buffer) {
    TRACE_FUNCTION();
    for (;;) {
        zip_int64_t length = zip_fread(entry, buffer.data(), buffer.size());
        if (length == 0) return true;
        if (length < 0) return false;
        if (!WriteAll(output, buffer.data(), static_cast<std::size_t>(length))) return false;
    }
}

void ExtractEntry(zip_t* archive, zip_uint64_t index, const fs::path& destination, std::vector<char>& buffer,
                  const EntryFilter& accept) {
    TRACE_FUNCTION();
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive, index, 0, &stat) != 0 || (stat.valid & ZIP_STAT_NAME) == 0) {
        std::cerr << "File not found in the zip archive: #" << index << std::endl;
        return;
    }
    const std::string name = stat.name;
    if (!AcceptedEntry(accept, name)) return;
    std::optional<fs::path> output = platform::JoinInside(destination, "", name);
    if (!output) {
        std::cerr << "Entry name leaves the destination folder, skipped: " << name << std::endl;
        return;
    }
    std::error_code ec;
    if (IsFolderName(name)) {
        fs::create_directories(*output, ec);
        return;
    }
    if (zip_name_locate(archive, stat.name, 0) < 0) {
        std::cerr << "File not found in the zip archive: " << name << std::endl;
        return;
    }
    EntryHandle entry(zip_fopen_index(archive, index, 0));
    if (!entry) {
        std::cerr << "Error opening file in the zip archive: " << name << std::endl;
        return;
    }
    fs::create_directories(output->parent_path(), ec);
    UniqueFd file(::open(output->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!file.valid()) {
        std::cerr << "Error opening destination file: " << output->string() << std::endl;
        return;
    }
    bool copied = CopyEntry(entry.get(), file.get(), buffer);
    if (!file.close() || !copied) {
        std::cerr << "Error extracting file from the zip archive: " << name << std::endl;
    }
}

}  // namespace

bool ExtractWithLibzip(const fs::path& archivePath, const fs::path& destination, const EntryFilter& accept) {
    TRACE_FUNCTION();
    // Paths are UTF-8 bytes here, which is what libzip hands to the system.
    ArchiveHandle archive(zip_open(archivePath.c_str(), ZIP_RDONLY, nullptr));
    if (!archive) return false;
    std::vector<char> buffer(kCopyPiece);
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t index = 0; index < count; ++index) {
        ExtractEntry(archive.get(), static_cast<zip_uint64_t>(index), destination, buffer, accept);
    }
    return true;
}

}  // namespace launcher
