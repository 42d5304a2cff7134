#include "platform/OwnProcesses.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace launcher::platform {
namespace fs = std::filesystem;
namespace {

// What the kernel appends to the exe link of a process whose file is gone.
constexpr std::string_view kDeletedSuffix = " (deleted)";

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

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

}  // namespace

bool SameProgramName(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

std::optional<pid_t> FindOwnProcessByName(std::string_view fileName) {
    if (fileName.empty()) return std::nullopt;
    for (pid_t pid : ProcessIds()) {
        if (OwnProcessNamed(pid, fileName)) return pid;
    }
    return std::nullopt;
}

ProcessHandle OpenOwnProcessByName(std::string_view fileName) {
    std::optional<pid_t> pid = FindOwnProcessByName(fileName);
    if (!pid) return {};
    ProcessHandle handle(*pid);
    // The id may have passed to another process before the handle was
    // opened; while the handle's process runs, the id is its own, so a look
    // at the program after the opening is a look at the right process.
    if (!handle.valid() || !OwnProcessNamed(*pid, fileName) ||
        handle.Wait(std::chrono::milliseconds(0)) != ProcessHandle::WaitResult::TimedOut) {
        return {};
    }
    return handle;
}

}  // namespace launcher::platform
