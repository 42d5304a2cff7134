// Finding the player's processes by program name: the same on every system
// once the backend lists the processes and tells whose each one is.
#include "platform/OwnProcesses.h"

#include <algorithm>

#include "platform/OwnProcessScan.h"

namespace launcher::platform {
namespace {

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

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
        handle.Wait(std::chrono::milliseconds(0)) != ProcessHandle::WaitResult::kTimedOut) {
        return {};
    }
    return handle;
}

}  // namespace launcher::platform
