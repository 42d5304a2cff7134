#include "platform/ProcessIdentity.h"

#include <windows.h>

#include <algorithm>
#include <cwctype>

#include "platform/win32/ProcessQuery.h"

namespace launcher::platform {
namespace fs = std::filesystem;
namespace {

// Windows file names are compared without regard to case.
bool SamePath(const fs::path& a, const fs::path& b) {
    const std::wstring& x = a.native();
    const std::wstring& y = b.native();
    return x.size() == y.size() && std::equal(x.begin(), x.end(), y.begin(), [](wchar_t p, wchar_t q) {
               return std::towlower(p) == std::towlower(q);
           });
}

// The path the process started from: a file renamed or replaced since (a
// launcher that updated itself) still counts under that path.
bool RunsProgram(pid_t pid, const fs::path& program) {
    std::optional<fs::path> running = ProgramPathOf(pid);
    std::error_code ec;
    const fs::path resolved = fs::weakly_canonical(program, ec);
    if (!running || ec) return false;
    const fs::path runningResolved = fs::weakly_canonical(*running, ec);
    return SamePath(ec ? *running : runningResolved, resolved);
}

}  // namespace

ProcessHandle OpenProcessRunning(pid_t pid, const fs::path& program) {
    if (pid <= 0 || pid == CurrentProcessId() || program.empty()) return {};
    ProcessHandle handle(pid);
    if (!handle.valid() || !RunsProgram(pid, program)) return {};
    // While the handle's process still runs the id is its own, so the look at
    // its program was at the right process.
    if (handle.Wait(std::chrono::milliseconds(0)) != ProcessHandle::WaitResult::kTimedOut) return {};
    return handle;
}

}  // namespace launcher::platform
