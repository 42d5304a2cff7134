#pragma once
// An owned file descriptor (a HANDLE on Windows) and the two whole-buffer
// transfers the file code needs.

#include <cstddef>
#include <cstdint>

namespace launcher::platform {

#ifdef _WIN32
using NativeFile = void*;                                       // a HANDLE
inline NativeFile const kNoFile = reinterpret_cast<void*>(-1);  // INVALID_HANDLE_VALUE
#else
using NativeFile = int;
constexpr NativeFile kNoFile = -1;
#endif

class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(NativeFile fd) : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    NativeFile get() const { return fd_; }
    bool valid() const { return fd_ != kNoFile; }
    NativeFile release();
    void reset();
    // Closes now and reports whether the close succeeded (late write errors show here).
    bool close();

private:
    NativeFile fd_ = kNoFile;
};

// Reads exactly `length` bytes at `offset`; false on an error or an early end.
bool ReadExactAt(NativeFile fd, std::uint64_t offset, void* buffer, std::size_t length);
// Writes all of `buffer`, resuming after partial writes and interruptions.
bool WriteAll(NativeFile fd, const void* buffer, std::size_t length);

}  // namespace launcher::platform
