/*
 * Carries out File's operations, and a few helpers on paths, with POSIX and Linux calls. The
 * static functions open a descriptor and wrap it in a File, or return a File without one that
 * carries the error. Operations that can report a failure mostly do so through Fail, which keeps
 * errno in error_ and returns false, so that it can end a `call || Fail()` expression. The path
 * helpers at the end keep no state and answer by their return value alone.
 */
#include "platform/File.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

namespace launcher::platform {
namespace {

std::error_code LastErrno() { return {errno, std::generic_category()}; }

}  // namespace

File File::OpenForReading(const fs::path& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) return File(UniqueFd(), LastErrno());
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return File(UniqueFd(), LastErrno());
    // Opening a folder read-only succeeds, so the type has to be checked afterwards, on the
    // descriptor and not on the path.
    if (!S_ISREG(info.st_mode)) {
        int code = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        return File(UniqueFd(), {code, std::generic_category()});
    }
    return File(std::move(fd), {});
}

File File::CreateForWriting(const fs::path& path, unsigned permissions, bool followLinks) {
    // O_NOFOLLOW looks only at the last part of the path; links among the parent folders are still
    // followed. The permissions matter only for a new file, and the umask narrows them.
    int flags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | (followLinks ? 0 : O_NOFOLLOW);
    UniqueFd fd(::open(path.c_str(), flags, static_cast<mode_t>(permissions)));
    if (!fd.valid()) return File(UniqueFd(), LastErrno());
    return File(std::move(fd), {});
}

// O_APPEND puts each write at the end the file has at that moment, even if another process has
// extended it.
File File::OpenForAppending(const fs::path& path, unsigned permissions) {
    UniqueFd fd(
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, static_cast<mode_t>(permissions)));
    if (!fd.valid()) return File(UniqueFd(), LastErrno());
    return File(std::move(fd), {});
}

bool File::Fail() const {
    // Must come straight after the failed call, before anything else can change errno.
    error_ = LastErrno();
    return false;
}

// May return fewer bytes than asked for, and 0 at the end of the file; nullopt means an error. A
// call interrupted by a signal is repeated.
std::optional<std::size_t> File::ReadSomeAt(std::uint64_t offset, void* buffer, std::size_t length) const {
    for (;;) {
        ssize_t n = ::pread(fd_.get(), buffer, length, static_cast<off_t>(offset));
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) {
            Fail();
            return std::nullopt;
        }
    }
}

bool File::Write(const void* buffer, std::size_t length) {
    const auto* in = static_cast<const char*>(buffer);
    while (length > 0) {
        ssize_t n = ::write(fd_.get(), in, length);
        if (n < 0 && errno == EINTR) continue;
        // A write of 0 bytes sets no errno, so it gets an error code of its own; taken as progress
        // it could repeat forever.
        if (n <= 0) return n < 0 ? Fail() : (error_ = std::make_error_code(std::errc::io_error), false);
        in += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

// Goes on after a partial write: if 6 of 10 bytes at offset 100 are taken, the next call writes 4
// at 106. The descriptor's own position does not move.
bool File::WriteAt(std::uint64_t offset, const void* buffer, std::size_t length) {
    const auto* in = static_cast<const char*>(buffer);
    while (length > 0) {
        ssize_t n = ::pwrite(fd_.get(), in, length, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n < 0 ? Fail() : (error_ = std::make_error_code(std::errc::io_error), false);
        in += n;
        offset += static_cast<std::uint64_t>(n);
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

std::optional<std::uint64_t> File::Size() const {
    struct stat info {};
    if (::fstat(fd_.get(), &info) != 0) {
        Fail();
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(info.st_size);
}

bool File::Truncate(std::uint64_t length) { return ::ftruncate(fd_.get(), static_cast<off_t>(length)) == 0 || Fail(); }

bool File::Preallocate(std::uint64_t length) {
    // posix_fallocate refuses a length of 0.
    if (length == 0) return true;
    // The call returns its error number and does not set errno, so Fail would record a stale code;
    // error_ stays as it was.
    return ::posix_fallocate(fd_.get(), 0, static_cast<off_t>(length)) == 0;
}

bool File::Sync() { return ::fsync(fd_.get()) == 0 || Fail(); }

// Only a hint to the cache, so its result is ignored.
void File::ReadAhead(std::uint64_t offset, std::uint64_t length) const {
    ::posix_fadvise(fd_.get(), static_cast<off_t>(offset), static_cast<off_t>(length), POSIX_FADV_WILLNEED);
}

// Starts the writing without making anything durable; that takes Sync.
void File::StartWriteBack(std::uint64_t offset, std::uint64_t length) {
    ::sync_file_range(fd_.get(), static_cast<off_t>(offset), static_cast<off_t>(length), SYNC_FILE_RANGE_WRITE);
}

bool File::DropWritten(std::uint64_t offset, std::uint64_t length) {
    // Waits for writes under way, writes what is still dirty and waits again. The pages must be
    // clean by then, because the advice to drop them does not discard dirty ones.
    constexpr unsigned kWriteAndWait = SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;
    if (::sync_file_range(fd_.get(), static_cast<off_t>(offset), static_cast<off_t>(length), kWriteAndWait) != 0) {
        // Only a failed write is news; a file system without the call
        // writes the bytes back later, and Sync still waits for them.
        if (errno == EIO || errno == ENOSPC || errno == EDQUOT) return Fail();
        return true;
    }
    ::posix_fadvise(fd_.get(), static_cast<off_t>(offset), static_cast<off_t>(length), POSIX_FADV_DONTNEED);
    return true;
}

bool File::Close() { return fd_.close() || Fail(); }

std::optional<fs::path> MakeUniqueFile(const fs::path& folder, const std::string& prefix) {
    std::string pattern = (folder / (prefix + "XXXXXX")).string();
    // mkstemp creates the file and puts its final name into `pattern`, which is why the string
    // must be writable. The empty file stays for the caller.
    UniqueFd fd(::mkstemp(pattern.data()));
    if (!fd.valid()) return std::nullopt;
    return fs::path(pattern);
}

std::optional<fs::path> MakeUniqueFolder(const fs::path& folder, const std::string& prefix) {
    for (int n = 0; n <= 1000000; ++n) {
        fs::path candidate = folder / (prefix + std::to_string(n));
        // mkdir is both test and claim, so two processes cannot get the same folder. If 0 and 1
        // are taken, the name ends in 2; errors other than EEXIST stop the search.
        if (::mkdir(candidate.c_str(), 0700) == 0) return candidate;
        if (errno != EEXIST) return std::nullopt;
    }
    return std::nullopt;
}

bool MakeOwnerOnlyExecutable(const fs::path& path) { return ::chmod(path.c_str(), 0700) == 0; }

// access judges by the real user id, and a folder we may enter passes too.
bool IsExecutableByUs(const fs::path& path) { return ::access(path.c_str(), X_OK) == 0; }

}  // namespace launcher::platform
