/*
 * Wraps Win32 file handles behind the launcher's File type. The open functions return a File that
 * carries either a handle or the error that stopped it, and later operations record their failure
 * in error_ through Fail. Positioned reads and writes pass their offset with each call. The free
 * functions at the end create uniquely named files and folders and answer the questions about
 * executables.
 */
#include "platform/File.h"

#include <windows.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>

#include "platform/win32/WinError.h"

namespace launcher::platform {
namespace {

// ReadFile and WriteFile take a 32-bit count. Larger requests are cut to 1 GiB, because a plain
// cast would turn a 4 GiB length into 0.
constexpr std::size_t kLargestTransfer = 1u << 30;

// Readers let others read, write, rename and delete the file, as on POSIX
// systems: a pack being checked never blocks its replacement.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Looks at the path itself, not at what it points to. A missing path counts as no link, so new
// files can be created.
bool IsLink(const fs::path& path) {
    std::error_code ec;
    return fs::is_symlink(fs::symlink_status(path, ec));
}

// Splits the offset into the two halves Windows expects: 0x100000010 becomes Offset 0x10 and
// OffsetHigh 1.
OVERLAPPED At(std::uint64_t offset) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return at;
}

}  // namespace

File File::OpenForReading(const fs::path& path) {
    std::error_code ec;
    // CreateFileW would refuse a folder with a mere "access denied"; asking first gives the caller
    // the precise error.
    if (fs::is_directory(path, ec)) return File(UniqueFd(), std::make_error_code(std::errc::is_a_directory));
    UniqueFd fd(
        ::CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!fd.valid()) return File(UniqueFd(), LastWindowsError());
    // Pipes, consoles and other devices can be opened by path too, but have no size or offsets to
    // read at.
    if (::GetFileType(fd.get()) != FILE_TYPE_DISK) {
        return File(UniqueFd(), std::make_error_code(std::errc::invalid_argument));
    }
    return File(std::move(fd), {});
}

// Windows has no mode bits: the file takes the folder's access rules.
File File::CreateForWriting(const fs::path& path, unsigned /*permissions*/, bool followLinks) {
    if (!followLinks && IsLink(path)) {
        return File(UniqueFd(), std::make_error_code(std::errc::too_many_symbolic_link_levels));
    }
    UniqueFd fd(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!fd.valid()) return File(UniqueFd(), LastWindowsError());
    return File(std::move(fd), {});
}

// Creates the file when it is missing. Deletion is not shared here, so nobody can rename or delete
// the file while this handle is open.
File File::OpenForAppending(const fs::path& path, unsigned /*permissions*/) {
    if (IsLink(path)) return File(UniqueFd(), std::make_error_code(std::errc::too_many_symbolic_link_levels));
    // Append access alone: every write lands at the end, whoever else appends.
    UniqueFd fd(::CreateFileW(path.c_str(), FILE_APPEND_DATA | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!fd.valid()) return File(UniqueFd(), LastWindowsError());
    return File(std::move(fd), {});
}

// Call it straight after the failing system call, before another one replaces the thread's last
// error. The constant false lets callers write `|| Fail()`.
bool File::Fail() const {
    error_ = LastWindowsError();
    return false;
}

// May return fewer bytes than asked for, so callers must loop. 0 means the end of the file, which
// a read with an offset reports as ERROR_HANDLE_EOF; nullopt means a real error.
std::optional<std::size_t> File::ReadSomeAt(std::uint64_t offset, void* buffer, std::size_t length) const {
    OVERLAPPED at = At(offset);
    DWORD read = 0;
    if (::ReadFile(fd_.get(), buffer, static_cast<DWORD>(std::min(length, kLargestTransfer)), &read, &at)) return read;
    if (::GetLastError() == ERROR_HANDLE_EOF) return 0;
    Fail();
    return std::nullopt;
}

bool File::Write(const void* buffer, std::size_t length) { return WriteAll(fd_.get(), buffer, length) || Fail(); }

bool File::WriteAt(std::uint64_t offset, const void* buffer, std::size_t length) {
    const auto* in = static_cast<const char*>(buffer);
    while (length > 0) {
        OVERLAPPED at = At(offset);
        DWORD written = 0;
        if (!::WriteFile(fd_.get(), in, static_cast<DWORD>(std::min(length, kLargestTransfer)), &written, &at)) {
            return Fail();
        }
        // Success without progress would otherwise repeat this loop for ever.
        if (written == 0) return (error_ = std::make_error_code(std::errc::io_error), false);
        in += written;
        offset += written;
        length -= written;
    }
    return true;
}

std::optional<std::uint64_t> File::Size() const {
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(fd_.get(), &size)) {
        Fail();
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(size.QuadPart);
}

// Cuts or extends the file to `length` without moving the handle's position, which SetEndOfFile
// would depend on.
bool File::Truncate(std::uint64_t length) {
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(length);
    return ::SetFileInformationByHandle(fd_.get(), FileEndOfFileInfo, &end, sizeof end) || Fail();
}

// Reserves disk space and leaves the file's size alone as long as `length` is not below it; a
// smaller allocation would cut the file, which is why 0 returns early. A refusal gives false but
// leaves error_ as it was.
bool File::Preallocate(std::uint64_t length) {
    if (length == 0) return true;
    FILE_ALLOCATION_INFO allocation{};
    allocation.AllocationSize.QuadPart = static_cast<LONGLONG>(length);
    return ::SetFileInformationByHandle(fd_.get(), FileAllocationInfo, &allocation, sizeof allocation) != 0;
}

bool File::Sync() { return ::FlushFileBuffers(fd_.get()) || Fail(); }

// The system's own read-ahead follows sequential reads; there is no hint to give.
void File::ReadAhead(std::uint64_t, std::uint64_t) const {}

// The cache manager writes behind on its own and keeps no pages it has no
// room for; there is nothing to ask of it.
void File::StartWriteBack(std::uint64_t, std::uint64_t) {}
bool File::DropWritten(std::uint64_t, std::uint64_t) { return true; }

bool File::Close() { return fd_.close() || Fail(); }

// The file is left in place, empty and closed, to keep the name taken. CREATE_NEW makes the check
// and the creation one step, so two callers cannot get the same name.
std::optional<fs::path> MakeUniqueFile(const fs::path& folder, const std::string& prefix) {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        std::string name = prefix;
        // The size counts the closing zero, hence the - 1: 36 characters to draw from.
        for (int i = 0; i < 6; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
        fs::path candidate = folder / name;
        UniqueFd fd(::CreateFileW(candidate.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
        if (fd.valid()) return candidate;
        // Only a taken name is worth another try; a missing folder or denied access would fail
        // each time.
        if (::GetLastError() != ERROR_FILE_EXISTS) return std::nullopt;
    }
    return std::nullopt;
}

// Takes the first free number: with prefix0 and prefix1 present, the result is prefix2.
// CreateDirectoryW fails on an existing name, so the returned folder is new.
std::optional<fs::path> MakeUniqueFolder(const fs::path& folder, const std::string& prefix) {
    for (int n = 0; n <= 1000000; ++n) {
        fs::path candidate = folder / (prefix + std::to_string(n));
        if (::CreateDirectoryW(candidate.c_str(), nullptr)) return candidate;
        if (::GetLastError() != ERROR_ALREADY_EXISTS) return std::nullopt;
    }
    return std::nullopt;
}

// A file runs by its name on Windows; access follows the folder's rules,
// which in the player's own folders are the player's.
bool MakeOwnerOnlyExecutable(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

bool IsExecutableByUs(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

}  // namespace launcher::platform
