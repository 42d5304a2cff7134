/*
 * Opens an archive together with its size, and bounds every read by that size before the file is
 * touched.
 */
#include "core/patch/archive/ArchiveFile.h"

#include "core/trace/CallTrace.h"

namespace launcher {

std::optional<ArchiveFile> ArchiveFile::Open(const std::filesystem::path& path) {
    TRACE_FUNCTION();
    platform::File file = platform::File::OpenForReading(path);
    if (!file) return std::nullopt;
    std::optional<std::uint64_t> size = file.Size();
    if (!size) return std::nullopt;
    return ArchiveFile(std::move(file), *size);
}

bool ArchiveFile::ReadAt(std::uint64_t offset, void* buffer, std::size_t length) const {
    TRACE_FUNCTION();
    // Subtracting instead of adding keeps a huge offset from wrapping: with size 100, offset 90
    // and length 20, 20 > 10 and the read is refused.
    if (offset > size_ || length > size_ - offset) return false;
    return file_.ReadAt(offset, buffer, length);
}

}  // namespace launcher
