#pragma once
// One open file. Every read and write the launcher makes goes through here,
// so short transfers and interrupted calls are handled in one place and the
// core never sees a descriptor.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "platform/UniqueFd.h"

namespace launcher::platform {

namespace fs = std::filesystem;

class File {
public:
    // Regular files only: a folder or a device is refused (EISDIR / EINVAL).
    static File OpenForReading(const fs::path& path);
    // Creates or truncates. `followLinks` false refuses a symbolic link at
    // `path` (ELOOP), for files other users' links must not redirect.
    static File CreateForWriting(const fs::path& path, unsigned permissions = 0644, bool followLinks = true);
    // Appends, creating the file when missing; never follows a link.
    static File OpenForAppending(const fs::path& path, unsigned permissions = 0644);

    File() = default;
    File(File&&) noexcept = default;
    File& operator=(File&&) noexcept = default;

    bool IsOpen() const { return fd_.valid(); }
    explicit operator bool() const { return IsOpen(); }
    // Why the last call failed (the open included).
    std::error_code Error() const { return error_; }

    // Exactly `length` bytes at `offset`; false on an error or an early end.
    bool ReadAt(std::uint64_t offset, void* buffer, std::size_t length) const;
    // Up to `length` bytes at `offset`: the count read, 0 at the end, nullopt on an error.
    std::optional<std::size_t> ReadSomeAt(std::uint64_t offset, void* buffer, std::size_t length) const;
    // All of `buffer` at the current position / at `offset`.
    bool Write(const void* buffer, std::size_t length);
    bool WriteAt(std::uint64_t offset, const void* buffer, std::size_t length);

    std::optional<std::uint64_t> Size() const;
    bool Truncate(std::uint64_t length);
    // Reserves `length` bytes on disk where the file system can; false is no error.
    bool Preallocate(std::uint64_t length);
    // Data and size on disk before the call returns.
    bool Sync();
    // Tells the system these bytes are wanted soon; nothing happens when it cannot.
    void ReadAhead(std::uint64_t offset, std::uint64_t length) const;
    // Starts writing these bytes to the disk and returns at once, so that the
    // disk works while the caller makes the next ones. Where the system has
    // no such call its own write-back does it later.
    void StartWriteBack(std::uint64_t offset, std::uint64_t length);
    // Waits until these bytes have gone to the disk, then lets the file cache
    // drop them; false when writing them failed. It makes nothing durable:
    // that is Sync's work. Nothing happens where the system cannot.
    bool DropWritten(std::uint64_t offset, std::uint64_t length);
    // Closes now and reports whether the close succeeded (late write errors show here).
    bool Close();

private:
    explicit File(UniqueFd fd, std::error_code error) : fd_(std::move(fd)), error_(error) {}
    bool Fail() const;

    UniqueFd fd_;
    mutable std::error_code error_;
};

// A new, empty file with a unique name "<prefix>XXXXXX" in `folder`, readable
// and writable by the owner only; nullopt when none can be made.
std::optional<fs::path> MakeUniqueFile(const fs::path& folder, const std::string& prefix);
// A new folder with a unique name "<prefix><n>" in `folder`, owner-only.
std::optional<fs::path> MakeUniqueFolder(const fs::path& folder, const std::string& prefix);
// Makes a file the owner alone may read, write and run.
bool MakeOwnerOnlyExecutable(const fs::path& path);
// True when the current user may run the file.
bool IsExecutableByUs(const fs::path& path);

}  // namespace launcher::platform
