#pragma once
// An owned POSIX file descriptor and the two whole-buffer transfers the
// file code needs.

#include <cstddef>
#include <cstdint>

namespace launcher::platform {

class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release();
    void reset();
    // Closes now and reports whether the close succeeded (late write errors show here).
    bool close();

private:
    int fd_ = -1;
};

// Reads exactly `length` bytes at `offset`; false on an error or an early end.
bool ReadExactAt(int fd, std::uint64_t offset, void* buffer, std::size_t length);
// Writes all of `buffer`, resuming after partial writes and interruptions.
bool WriteAll(int fd, const void* buffer, std::size_t length);

}  // namespace launcher::platform
