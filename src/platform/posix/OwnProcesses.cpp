#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/OwnProcessScan.h"

namespace launcher::platform {
namespace fs = std::filesystem;
namespace {

// What the kernel appends to the exe link of a process whose file is gone.
constexpr std::string_view kDeletedSuffix = " (deleted)";

std::optional<pid_t> ProcessIdOf(const std::string& name) {
    pid_t pid = 0;
    auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (error != std::errc() || end != name.data() + name.size() || pid <= 0) return std::nullopt;
    return pid;
}

fs::path ProcessFolder(pid_t pid) { return fs::path("/proc") / std::to_string(pid); }

bool OwnedByUs(pid_t pid) {
    struct stat info {};
    return ::stat(ProcessFolder(pid).c_str(), &info) == 0 && info.st_uid == ::geteuid();
}

// The file name of the program `pid` runs; empty for a process that has
// ended or become a zombie (its exe link is gone), which no longer runs.
std::string ProgramNameOf(pid_t pid) {
    std::error_code ec;
    std::string target = fs::read_symlink(ProcessFolder(pid) / "exe", ec).native();
    if (ec) return {};
    if (target.ends_with(kDeletedSuffix)) target.resize(target.size() - kDeletedSuffix.size());
    return fs::path(target).filename().native();
}

}  // namespace

bool OwnProcessNamed(pid_t pid, std::string_view fileName) {
    return pid != ::getpid() && OwnedByUs(pid) && SameProgramName(ProgramNameOf(pid), fileName);
}

// Every process id, in order: /proc lists them in no promised order.
std::vector<pid_t> ProcessIds() {
    std::vector<pid_t> ids;
    std::error_code ec;
    for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
        if (std::optional<pid_t> pid = ProcessIdOf(it->path().filename().string())) ids.push_back(*pid);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

}  // namespace launcher::platform
