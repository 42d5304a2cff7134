#pragma once
// A new file written front to back: the packs an update unpacks or rebuilds.
// Whole pieces go straight to the disk (O_DIRECT; FILE_FLAG_NO_BUFFERING on
// Windows) where the file system allows it, so a pack of gigabytes neither
// fills the system's file cache page by page nor has to be flushed from it
// before it is renamed into place.
// Where direct writes are refused (tmpfs, odd block sizes) the file is
// written through the cache like any other; its bytes are the same.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <system_error>

#include "platform/UniqueFd.h"

namespace launcher::platform {

// What is still buffered when the writer goes is dropped: Finish writes it.
class UncachedFileWriter {
public:
    // Creates or truncates. `followLinks` false refuses a symbolic link at
    // `path` (ELOOP).
    static UncachedFileWriter Create(const std::filesystem::path& path, unsigned permissions = 0644,
                                     bool followLinks = true);

    UncachedFileWriter(UncachedFileWriter&&) noexcept = default;
    UncachedFileWriter& operator=(UncachedFileWriter&&) noexcept = default;

    bool IsOpen() const { return fd_.valid(); }
    explicit operator bool() const { return IsOpen(); }
    // Why the last call failed (the creation included).
    std::error_code Error() const { return error_; }

    bool Append(const void* data, std::size_t length);
    // Drops everything appended: the file is empty again.
    bool Clear();
    // Makes the file `length` bytes long ahead of its data; Finish cuts it
    // back to what was appended.
    bool Reserve(std::uint64_t length);
    // Bytes appended so far.
    std::uint64_t Size() const { return flushed_ + buffered_; }
    // Writes what is still buffered and cuts the file to Size(). Appending
    // may go on afterwards.
    bool Finish();

private:
    // Aligned memory is freed differently on each system.
    struct FreeBuffer {
        void operator()(char* buffer) const;
    };

    // Large enough that each write keeps the disk busy, small enough to stay
    // out of the way of the rest of the process.
    static constexpr std::size_t kPiece = 4 << 20;

    UncachedFileWriter(UniqueFd fd, std::error_code error);
    bool WriteBuffer(std::size_t length);
    bool StopDirectWrites();
    bool Fail();

    UniqueFd fd_;
    std::error_code error_;
    std::unique_ptr<char, FreeBuffer> buffer_;
    std::size_t buffered_ = 0;
    std::uint64_t flushed_ = 0;
    bool direct_ = false;
};

}  // namespace launcher::platform
