/*
 * Owns one Windows file handle and moves whole buffers through handles the caller keeps. Closing
 * and moving both go through release, which empties the object before the handle is passed on, so
 * it is not closed twice. The transfer functions loop until the full length is done, since one
 * call may move less.
 */
#include "platform/UniqueFd.h"

#include <windows.h>

#include <algorithm>

namespace launcher::platform {
namespace {

// ReadFile and WriteFile take a 32-bit count.
constexpr std::size_t kLargestTransfer = 1u << 30;

}  // namespace

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    // Without this check a self-move would close the handle it is meant to keep.
    if (this != &other) {
        reset();
        fd_ = other.release();
    }
    return *this;
}

NativeFile UniqueFd::release() {
    NativeFile fd = fd_;
    fd_ = kNoFile;
    return fd;
}

void UniqueFd::reset() {
    if (valid()) ::CloseHandle(release());
}

bool UniqueFd::close() {
    if (!valid()) return false;
    return ::CloseHandle(release()) != 0;
}

bool ReadExactAt(NativeFile fd, std::uint64_t offset, void* buffer, std::size_t length) {
    auto* out = static_cast<char*>(buffer);
    while (length > 0) {
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD read = 0;
        const auto ask = static_cast<DWORD>(std::min(length, kLargestTransfer));
        // Zero bytes read means the end of the file, so a range reaching past it fails with the
        // buffer partly filled.
        if (!::ReadFile(fd, out, ask, &read, &at) || read == 0) return false;
        out += read;
        offset += read;
        length -= read;
    }
    return true;
}

bool WriteAll(NativeFile fd, const void* buffer, std::size_t length) {
    const auto* in = static_cast<const char*>(buffer);
    while (length > 0) {
        DWORD written = 0;
        const auto ask = static_cast<DWORD>(std::min(length, kLargestTransfer));
        // No offset is passed: a synchronous handle continues from its own file position.
        if (!::WriteFile(fd, in, ask, &written, nullptr) || written == 0) return false;
        in += written;
        length -= written;
    }
    return true;
}

}  // namespace launcher::platform
