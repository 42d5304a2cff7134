#include "platform/ProcessIdentity.h"

#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace launcher::platform {
namespace fs = std::filesystem;
namespace {

// What the kernel appends to the exe link of a process whose file is gone.
constexpr std::string_view kDeletedSuffix = " (deleted)";

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The path the deleted executable had, as the kernel recorded it at the start.
// Only for a file that truly has no name left: a live file may itself be
// called "... (deleted)".
std::optional<fs::path> FormerPathOf(const fs::path& exeLink, const struct stat& running) {
    if (running.st_nlink != 0) return std::nullopt;
    std::error_code ec;
    std::string target = fs::read_symlink(exeLink, ec).native();
    if (ec || !target.ends_with(kDeletedSuffix)) return std::nullopt;
    target.resize(target.size() - kDeletedSuffix.size());
    return fs::path(target);
}

bool RunsProgram(pid_t pid, const fs::path& program) {
    const fs::path exeLink = fs::path("/proc") / std::to_string(pid) / "exe";
    struct stat running {};
    // stat follows the link to the file the process runs, even a deleted one;
    // it fails for processes of other users.
    if (::stat(exeLink.c_str(), &running) != 0) return false;
    struct stat file {};
    if (::stat(program.c_str(), &file) == 0 && SameFile(running, file)) return true;
    std::optional<fs::path> former = FormerPathOf(exeLink, running);
    if (!former) return false;
    std::error_code ec;
    const fs::path resolved = fs::weakly_canonical(program, ec);
    return !ec && *former == resolved;
}

}  // namespace

ProcessHandle OpenProcessRunning(pid_t pid, const fs::path& program) {
    if (pid <= 0 || pid == ::getpid() || program.empty()) return {};
    ProcessHandle handle(pid);
    if (!handle.valid() || !RunsProgram(pid, program)) return {};
    // The id may have passed to another process between opening the handle
    // and the look at its program. While the handle's process still runs the
    // id is its own, so the look was at the right process.
    if (handle.Wait(std::chrono::milliseconds(0)) != ProcessHandle::WaitResult::kTimedOut) return {};
    return handle;
}

}  // namespace launcher::platform
