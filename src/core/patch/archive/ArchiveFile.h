#pragma once
// The archive as the reader sees it: a file opened for reading whose size is
// fixed at open time, so every offset taken from the archive can be checked
// against it before anything is read.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "platform/File.h"

namespace launcher {

class ArchiveFile {
public:
    static std::optional<ArchiveFile> Open(const std::filesystem::path& path);

    std::uint64_t size() const { return size_; }
    // False when [offset, offset + length) is not inside the file or the read fails.
    bool ReadAt(std::uint64_t offset, void* buffer, std::size_t length) const;

private:
    ArchiveFile(platform::File file, std::uint64_t size) : file_(std::move(file)), size_(size) {}

    platform::File file_;
    std::uint64_t size_ = 0;
};

}  // namespace launcher
