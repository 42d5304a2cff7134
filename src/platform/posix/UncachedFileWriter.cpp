#include "platform/UncachedFileWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace launcher::platform {
namespace {

// Direct transfers must start and end on the device's block boundaries in
// the file and in memory; 4 KiB covers the devices in use.
constexpr std::size_t kAlignment = 4096;

}  // namespace

void UncachedFileWriter::FreeBuffer::operator()(char* buffer) const { std::free(buffer); }

UncachedFileWriter::UncachedFileWriter(UniqueFd fd, std::error_code error)
    : fd_(std::move(fd)), error_(error), buffer_(static_cast<char*>(std::aligned_alloc(kAlignment, kPiece))) {}

UncachedFileWriter UncachedFileWriter::Create(const std::filesystem::path& path, unsigned permissions,
                                              bool followLinks) {
    const int flags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | (followLinks ? 0 : O_NOFOLLOW);
    UniqueFd fd(::open(path.c_str(), flags | O_DIRECT, static_cast<mode_t>(permissions)));
    bool direct = fd.valid();
    // Some file systems refuse the flag at open time rather than at the write.
    if (!fd.valid() && errno == EINVAL) fd = UniqueFd(::open(path.c_str(), flags, static_cast<mode_t>(permissions)));
    if (!fd.valid()) return UncachedFileWriter(UniqueFd(), std::error_code(errno, std::generic_category()));
    UncachedFileWriter writer(std::move(fd), {});
    if (!writer.buffer_) return UncachedFileWriter(UniqueFd(), std::make_error_code(std::errc::not_enough_memory));
    writer.direct_ = direct;
    return writer;
}

bool UncachedFileWriter::Fail() {
    error_ = std::error_code(errno, std::generic_category());
    return false;
}

bool UncachedFileWriter::StopDirectWrites() {
    const int flags = ::fcntl(fd_.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd_.get(), F_SETFL, flags & ~O_DIRECT) != 0) return Fail();
    direct_ = false;
    return true;
}

// Writes the first `length` buffered bytes at the end of the flushed data.
bool UncachedFileWriter::WriteBuffer(std::size_t length) {
    std::size_t done = 0;
    while (done < length) {
        const ssize_t n = ::pwrite(fd_.get(), buffer_.get() + done, length - done, static_cast<off_t>(flushed_ + done));
        if (n < 0 && errno == EINTR) continue;
        // A device that takes no direct writes after all: the cache then.
        if (n < 0 && errno == EINVAL && direct_) {
            if (!StopDirectWrites()) return false;
            continue;
        }
        if (n <= 0) return n < 0 ? Fail() : (error_ = std::make_error_code(std::errc::io_error), false);
        done += static_cast<std::size_t>(n);
    }
    // Always a whole piece unless it is the tail, which Finish writes.
    std::memmove(buffer_.get(), buffer_.get() + length, buffered_ - length);
    buffered_ -= length;
    flushed_ += length;
    return true;
}

bool UncachedFileWriter::Clear() {
    buffered_ = 0;
    flushed_ = 0;
    if (::ftruncate(fd_.get(), 0) != 0) return Fail();
    return true;
}

bool UncachedFileWriter::Reserve(std::uint64_t length) {
    if (::ftruncate(fd_.get(), static_cast<off_t>(length)) != 0) return Fail();
    return true;
}

bool UncachedFileWriter::Finish() {
    // The tail is seldom a whole number of blocks: it goes through the cache.
    if (buffered_ > 0 && direct_ && !StopDirectWrites()) return false;
    if (buffered_ > 0 && !WriteBuffer(buffered_)) return false;
    if (::ftruncate(fd_.get(), static_cast<off_t>(flushed_)) != 0) return Fail();
    return true;
}

}  // namespace launcher::platform
