#include "StagedPublication.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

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

void LinkOrCopy(const fs::path& from, const fs::path& to) {
    TRACE_FUNCTION();
    std::error_code ec;
    fs::create_hard_link(from, to, ec);
    if (ec) fs::copy_file(from, to, fs::copy_options::none, ec);
    if (ec) throw PublishError("cannot keep " + from.string() + " in the next publication: " + ec.message());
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
    if (!fs::create_directory(staging_, ec) || ec) {
        ::close(parentLock_);
        throw PublishError("cannot create " + staging_.string() + ": " + ec.message());
    }
    // Whoever serves the live folder must be able to read the next one.
    if (platform::IsFolder(live_)) fs::permissions(staging_, fs::status(live_, ec).permissions(), ec);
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
        if (entry->is_directory()) {
            fs::create_directories(target, ec);
        } else if (entry->is_regular_file()) {
            LinkOrCopy(entry->path(), target);
        }
    }
    if (ec) throw PublishError("cannot read the publication in " + live_.string() + ": " + ec.message());
}

void StagedPublication::Commit() {
    TRACE_FUNCTION();
    // Everything the launcher will fetch is on the disk before it is served.
    if (!platform::SyncTree(staging_)) throw PublishError("cannot flush " + staging_.string() + " to the disk");
    if (!platform::ReplaceFolderDurably(staging_, live_, replaced_)) {
        throw PublishError("cannot move " + staging_.string() + " to " + live_.string());
    }
    committed_ = true;
    platform::RemoveTreeSilently(replaced_);
}

}  // namespace launcher::publish
