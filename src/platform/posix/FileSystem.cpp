#include "platform/FileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <system_error>
#include <thread>

#include "platform/UniqueFd.h"

namespace launcher::platform {
namespace {

bool FlushPath(const fs::path& path, int flags) {
    int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

bool FlushFolderOf(const fs::path& path) {
    fs::path folder = path.parent_path();
    if (folder.empty()) folder = ".";
    return FlushPath(folder, O_RDONLY | O_DIRECTORY);
}

// Freeing the blocks of a file of gigabytes takes the file system a good part
// of a second, and a rename over the file would wait for it. Held open, the
// file loses only its name in the rename; the blocks go with the last close,
// which a thread of its own makes. Should the power fail first, the file
// system frees them when it next mounts: no name is ever left to clean up.
constexpr off_t kHeldFromSize = 16 << 20;

UniqueFd HoldIfLarge(const fs::path& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    struct stat info {};
    if (!fd.valid() || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < kHeldFromSize) {
        return UniqueFd();
    }
    return fd;
}

void CloseInBackground(UniqueFd fd) {
    if (!fd.valid()) return;
    try {
        std::thread([held = std::move(fd)] {}).detach();
    } catch (const std::system_error&) {
        // No thread to be had: closed here, as a plain rename would have.
    }
}

}  // namespace

bool IsReadOnly(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    return (st.st_mode & S_IWUSR) == 0;
}

bool SetReadOnly(const fs::path& path, bool readOnly) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    mode_t mode = st.st_mode & 07777;
    mode = readOnly ? (mode & ~(S_IWUSR | S_IWGRP | S_IWOTH)) : (mode | S_IWUSR);
    return ::chmod(path.c_str(), mode) == 0;
}

bool ClearReadOnlyAndDelete(const fs::path& path) {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(path, ec))) return true;
    if (IsReadOnly(path)) SetReadOnly(path, false);
    return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

bool CreateOneFolder(const fs::path& path) {
    if (::mkdir(path.c_str(), 0755) == 0) return true;
    return errno == EEXIST && IsFolder(path);
}

std::uint32_t VolumeBlockSize(const fs::path& path) {
    struct statvfs info {};
    fs::path probe = path;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!probe.empty() && ::statvfs(probe.c_str(), &info) == 0 && info.f_bsize > 0 && info.f_bsize <= (1u << 24)) {
            return static_cast<std::uint32_t>(info.f_bsize);
        }
        probe = probe.parent_path();
    }
    return 4096;
}

bool ReplaceFileDurably(const fs::path& from, const fs::path& to) {
    return FlushPath(from, O_RDONLY) && ReplaceWithFlushedFile(from, to);
}

bool ReplaceWithFlushedFile(const fs::path& from, const fs::path& to) {
    UniqueFd replaced = HoldIfLarge(to);
    if (::rename(from.c_str(), to.c_str()) != 0) return false;
    FlushFolderOf(to);
    CloseInBackground(std::move(replaced));
    return true;
}

bool ReplaceFolderDurably(const fs::path& from, const fs::path& to, const fs::path& aside) {
    if (!IsFolder(from)) return false;
    RemoveTreeSilently(aside);
    bool moved = false;
    if (!Exists(to)) {
        moved = ::rename(from.c_str(), to.c_str()) == 0;
    } else if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) == 0) {
        // The swap is done; the old folder now sits at `from`.
        ::rename(from.c_str(), aside.c_str());
        moved = true;
    } else if (::rename(to.c_str(), aside.c_str()) == 0) {
        moved = ::rename(from.c_str(), to.c_str()) == 0;
        if (!moved) ::rename(aside.c_str(), to.c_str());
    }
    if (!moved) return false;
    // Both parents changed: each must reach the disk for the move to last.
    FlushFolderOf(to);
    FlushFolderOf(from);
    return true;
}

bool SyncTree(const fs::path& root) {
    UniqueFd folder(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return folder.valid() && ::syncfs(folder.get()) == 0;
}

bool DeleteFileDurably(const fs::path& path) {
    if (!ClearReadOnlyAndDelete(path)) return false;
    FlushFolderOf(path);
    return true;
}

bool SetFileTimes(const fs::path& path, std::optional<std::int64_t> accessNs, std::optional<std::int64_t> writeNs) {
    constexpr std::int64_t kNsPerSecond = 1000000000;
    auto toTimespec = [](std::optional<std::int64_t> ns) {
        struct timespec time {};
        if (!ns) {
            time.tv_nsec = UTIME_OMIT;
            return time;
        }
        std::int64_t seconds = *ns / kNsPerSecond;
        std::int64_t rest = *ns % kNsPerSecond;
        if (rest < 0) {
            rest += kNsPerSecond;
            --seconds;
        }
        time.tv_sec = static_cast<time_t>(seconds);
        time.tv_nsec = static_cast<long>(rest);
        return time;
    };
    const struct timespec times[2] = {toTimespec(accessNs), toTimespec(writeNs)};
    return ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

bool WriteFileAtomically(const fs::path& path, std::string_view data) {
    std::random_device random;
    fs::path temporary;
    int fd = -1;
    // A fresh file only: whatever already lies under the temporary name (a
    // link planted there, say) is never written through.
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temporary = path;
        temporary += ".tmp" + std::to_string(random() % 1000000);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;
    bool ok = true;
    std::size_t written = 0;
    while (ok && written < data.size()) {
        ssize_t n = ::write(fd, data.data() + written, data.size() - written);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) written += static_cast<std::size_t>(n);
    }
    ok = ok && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok && ::rename(temporary.c_str(), path.c_str()) == 0) {
        FlushFolderOf(path);
        return true;
    }
    ::unlink(temporary.c_str());
    return false;
}

bool CopyExecutePermission(const fs::path& reference, const fs::path& target) {
    struct stat st {};
    mode_t mode = 0755;
    if (::stat(reference.c_str(), &st) == 0) {
        mode = (st.st_mode & 07777) | S_IRUSR | S_IWUSR;
        if ((mode & (S_IXUSR | S_IXGRP | S_IXOTH)) == 0) mode |= 0755;
    }
    return ::chmod(target.c_str(), mode) == 0;
}

fs::path ExecutablePath() {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : self;
}

std::string FolderIdentity(const fs::path& folder) {
    std::error_code ec;
    fs::path resolved = fs::weakly_canonical(fs::absolute(folder, ec), ec);
    if (ec) resolved = fs::absolute(folder, ec).lexically_normal();
    std::string text = Utf8Of(resolved);
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

}  // namespace launcher::platform
