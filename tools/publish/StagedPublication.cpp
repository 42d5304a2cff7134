#include "StagedPublication.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <cstdint>
#include <system_error>
#include <vector>

#include "Publisher.h"
#include "core/trace/CallTrace.h"
#include "platform/FileSystem.h"

namespace launcher::publish {
namespace fs = std::filesystem;

namespace {

fs::path Beside(const fs::path& live, const char* suffix) {
    TRACE_FUNCTION();
    return live.parent_path() / ("." + live.filename().string() + suffix);
}

// A mount point cannot be renamed: the swap would fail after all the work.
bool IsMountPoint(const fs::path& folder) {
    TRACE_FUNCTION();
    struct stat self {
    }, parent{};
    if (::stat(folder.c_str(), &self) != 0 || ::stat(folder.parent_path().c_str(), &parent) != 0) return false;
    return self.st_dev != parent.st_dev;
}

struct FdCloser {
    int fd;
    ~FdCloser() {
        if (fd >= 0) ::close(fd);
    }
};

[[noreturn]] void ThrowCopyError(const fs::path& from) {
    throw PublishError("cannot copy " + from.string() + ": " + std::error_code(errno, std::system_category()).message());
}

// In the kernel, and shared extents where the file system can; through a
// buffer where it cannot (another file system below the folder, an old
// kernel), as long as nothing was copied yet.
void CopyContents(int in, int out, const fs::path& from) {
    TRACE_FUNCTION();
    std::uint64_t copied = 0;
    for (;;) {
        const ssize_t step = ::copy_file_range(in, nullptr, out, nullptr, std::size_t{1} << 30, 0);
        if (step == 0) return;
        if (step > 0) {
            copied += static_cast<std::uint64_t>(step);
            continue;
        }
        if (copied > 0 || (errno != EXDEV && errno != ENOSYS && errno != EOPNOTSUPP && errno != EINVAL)) {
            ThrowCopyError(from);
        }
        break;
    }
    std::vector<char> buffer(std::size_t{1} << 20);
    for (;;) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got == 0) return;
        if (got < 0) ThrowCopyError(from);
        for (ssize_t written = 0; written < got;) {
            const ssize_t step = ::write(out, buffer.data() + written, static_cast<std::size_t>(got - written));
            if (step < 0) ThrowCopyError(from);
            written += step;
        }
    }
}

// The copy is the publisher's own file in a folder only it can enter, so
// nothing its check reads can change before it signs; a link would share the
// live file, which whoever can write the publication folder may rewrite in
// place. The source is opened without following a link and must be a
// regular file (a FIFO would hang the copy, a link could publish any file
// on the machine).
void CopyKeptFile(const fs::path& from, const fs::path& to) {
    TRACE_FUNCTION();
    FdCloser in{::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
    struct stat status {};
    if (in.fd < 0 && errno == ELOOP) {
        throw PublishError(from.string() + " is a symbolic link: a publication holds regular files and folders only");
    }
    if (in.fd < 0 || ::fstat(in.fd, &status) != 0) {
        throw PublishError("cannot read " + from.string() + ": " + std::error_code(errno, std::system_category()).message());
    }
    if (!S_ISREG(status.st_mode)) {
        throw PublishError(from.string() + " is not a regular file: a publication holds regular files and folders only");
    }
    const mode_t mode = (status.st_mode & 0755) | 0600;
    FdCloser out{::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode)};
    if (out.fd < 0) {
        throw PublishError("cannot keep " + from.string() + " in the next publication: " +
                           std::error_code(errno, std::system_category()).message());
    }
    CopyContents(in.fd, out.fd, from);
}

}  // namespace

StagedPublication::StagedPublication(const fs::path& live) {
    TRACE_FUNCTION();
    std::error_code ec;
    live_ = fs::weakly_canonical(fs::absolute(live, ec), ec);
    if (ec || live_.filename().empty()) throw PublishError("cannot use " + live.string() + " as the output folder");
    staging_ = Beside(live_, ".publishing");
    replaced_ = Beside(live_, ".replaced");
    fs::create_directories(live_.parent_path(), ec);
    if (ec) throw PublishError("cannot create " + live_.parent_path().string() + ": " + ec.message());
    if (platform::Exists(live_) && IsMountPoint(live_)) {
        throw PublishError(live_.string() +
                           " is a mount point, which cannot be replaced in one step; publish into a folder inside it");
    }
    // One publisher at a time beside OUT: the staging names are shared.
    parentLock_ = ::open(live_.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentLock_ < 0 || ::flock(parentLock_, LOCK_EX | LOCK_NB) != 0) {
        if (parentLock_ >= 0) ::close(parentLock_);
        parentLock_ = -1;
        throw PublishError("another publish-update is working in " + live_.parent_path().string());
    }
    platform::RemoveTreeSilently(staging_);
    platform::RemoveTreeSilently(replaced_);
    // Only this publisher enters the next publication while it is built and
    // checked; whoever serves it gets the live folder's access at Commit().
    if (::mkdir(staging_.c_str(), 0700) != 0) {
        const std::error_code error(errno, std::system_category());
        ::close(parentLock_);
        throw PublishError("cannot create " + staging_.string() + ": " + error.message());
    }
}

StagedPublication::~StagedPublication() {
    TRACE_FUNCTION();
    if (!committed_) platform::RemoveTreeSilently(staging_);
    if (parentLock_ >= 0) ::close(parentLock_);
}

void StagedPublication::KeepLivePublication() {
    TRACE_FUNCTION();
    if (!platform::IsFolder(live_)) return;
    std::error_code ec;
    for (auto entry = fs::recursive_directory_iterator(live_, ec); !ec && entry != fs::recursive_directory_iterator();
         entry.increment(ec)) {
        const fs::path target = staging_ / fs::relative(entry->path(), live_);
        if (entry->is_symlink()) {
            throw PublishError(entry->path().string() +
                               " is a symbolic link: a publication holds regular files and folders only");
        }
        if (entry->is_directory()) {
            fs::create_directories(target, ec);
        } else {
            CopyKeptFile(entry->path(), target);
        }
    }
    if (ec) throw PublishError("cannot read the publication in " + live_.string() + ": " + ec.message());
}

void StagedPublication::Commit() {
    TRACE_FUNCTION();
    // Everything the launcher will fetch is on the disk before it is served.
    if (!platform::SyncTree(staging_)) throw PublishError("cannot flush " + staging_.string() + " to the disk");
    // Whoever serves the live folder must be able to read the next one.
    std::error_code ec;
    const fs::perms served = platform::IsFolder(live_) ? fs::status(live_, ec).permissions() : fs::perms(0755);
    fs::permissions(staging_, ec ? fs::perms(0755) : served, ec);
    if (ec) throw PublishError("cannot open " + staging_.string() + " to readers: " + ec.message());
    if (!platform::ReplaceFolderDurably(staging_, live_, replaced_)) {
        throw PublishError("cannot move " + staging_.string() + " to " + live_.string());
    }
    committed_ = true;
    platform::RemoveTreeSilently(replaced_);
}

}  // namespace launcher::publish
