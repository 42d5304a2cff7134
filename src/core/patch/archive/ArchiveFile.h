#pragma once
// The archive as the reader sees it: a file opened for reading whose size is
// fixed at open time, so every offset taken from the archive can be checked
// against it before anything is read.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "platform/UniqueFd.h"

namespace launcher {

using platform::UniqueFd;

class ArchiveFile {
public:
    static std::optional<ArchiveFile> Open(const std::filesystem::path& path);

    std::uint64_t size() const { return size_; }
    // False when [offset, offset + length) is not inside the file or the read fails.
    bool readAt(std::uint64_t offset, void* buffer, std::size_t length) const;

private:
    ArchiveFile(UniqueFd fd, std::uint64_t size) : fd_(std::move(fd)), size_(size) {}

    UniqueFd fd_;
    std::uint64_t size_ = 0;
};

}  // namespace launcher
