#include "platform/FolderWriters.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace launcher::platform {
namespace fs = std::filesystem;
namespace {

// Why others can change `path` itself. A folder above ours may be shared
// when it has the sticky bit (/tmp): others may add to it but not replace
// what we made there. Our own folder may not: a file that is not there yet,
// a trusted key for one, could still be added.
std::string WhyOthersCanChangeOne(const fs::path& path, bool isTarget) {
    const std::string what = isTarget ? "it" : path.string();
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        // Whoever may make it is decided by the folder above, checked next.
        if (errno == ENOENT) return {};
        return what + " cannot be checked (" + std::generic_category().message(errno) + ")";
    }
    if (info.st_uid != ::geteuid() && info.st_uid != 0) {
        return what + " belongs to user " + std::to_string(info.st_uid);
    }
    // A link is changed through the folder it lies in, which is checked too.
    if (S_ISLNK(info.st_mode)) return {};
    const bool sharedAllowed = !isTarget && (info.st_mode & S_ISVTX) != 0;
    if ((info.st_mode & S_IWOTH) != 0 && !sharedAllowed) return what + " is writable by every user";
    if ((info.st_mode & S_IWGRP) != 0 && !sharedAllowed) {
        return what + " is writable by its group (" + std::to_string(info.st_gid) + ")";
    }
    return {};
}

// The path and every folder above it, nearest first.
std::string WhyOthersCanChangeChain(const fs::path& folder) {
    bool isTarget = true;
    for (fs::path path = folder;; path = path.parent_path()) {
        if (std::string why = WhyOthersCanChangeOne(path, isTarget); !why.empty()) return why;
        isTarget = false;
        if (path == path.root_path() || !path.has_relative_path()) return {};
    }
}

}  // namespace

std::string WhyOtherUsersCanChange(const fs::path& folder) {
    std::error_code error;
    fs::path given = fs::absolute(folder, error).lexically_normal();
    if (error) return "it cannot be checked (" + error.message() + ")";
    if (!given.has_filename() && given != given.root_path()) given = given.parent_path();
    if (std::string why = WhyOthersCanChangeChain(given); !why.empty()) return why;
    // The folder its links lead to: who can change that changes ours.
    const fs::path resolved = fs::weakly_canonical(given, error);
    if (error) return "it cannot be checked (" + error.message() + ")";
    return resolved == given ? std::string() : WhyOthersCanChangeChain(resolved);
}

}  // namespace launcher::platform
