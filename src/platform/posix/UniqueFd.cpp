/*
 * Closes an owned descriptor once, with -1 marking an empty owner, and repeats partial reads and
 * writes until the whole buffer has moved.
 */
#include "platform/UniqueFd.h"

#include <unistd.h>

#include <cerrno>

namespace launcher::platform {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
        reset();
        fd_ = other.release();
    }
    return *this;
}

int UniqueFd::release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
}

void UniqueFd::reset() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

// Unlike reset, reports whether the close succeeded; an empty owner gives false. Ownership ends
// first, so a failed close is not tried again by the destructor.
bool UniqueFd::close() {
    if (fd_ < 0) return false;
    int fd = release();
    return ::close(fd) == 0;
}

// Reaching the end of the file before `length` bytes also gives false; the descriptor's own
// position is neither used nor moved.
bool ReadExactAt(int fd, std::uint64_t offset, void* buffer, std::size_t length) {
    auto* out = static_cast<char*>(buffer);
    while (length > 0) {
        ssize_t n = ::pread(fd, out, length, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        out += n;
        offset += static_cast<std::uint64_t>(n);
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

bool WriteAll(int fd, const void* buffer, std::size_t length) {
    const auto* in = static_cast<const char*>(buffer);
    while (length > 0) {
        ssize_t n = ::write(fd, in, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        in += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace launcher::platform
