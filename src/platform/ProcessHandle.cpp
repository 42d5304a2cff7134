// What a process handle does the same on every system: moving it, waiting
// for the process (once PollUntilExit waits in the system's way), running a
// program to its end.
#include <algorithm>
#include <climits>
#include <utility>

#include "platform/Processes.h"

namespace launcher::platform {
namespace fs = std::filesystem;
namespace {

int ClampToPollTimeout(std::chrono::milliseconds timeout) {
    if (timeout.count() <= 0) return 0;
    return static_cast<int>(std::min<std::chrono::milliseconds::rep>(timeout.count(), INT_MAX));
}

}  // namespace

ProcessHandle::ProcessHandle(ProcessHandle&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      pidfd_(std::exchange(other.pidfd_, kNoFile)),
      child_(std::exchange(other.child_, false)),
      reaped_(std::exchange(other.reaped_, false)),
      exitCode_(std::exchange(other.exitCode_, std::nullopt)) {}

ProcessHandle& ProcessHandle::operator=(ProcessHandle&& other) noexcept {
    if (this != &other) {
        Close();
        pid_ = std::exchange(other.pid_, -1);
        pidfd_ = std::exchange(other.pidfd_, kNoFile);
        child_ = std::exchange(other.child_, false);
        reaped_ = std::exchange(other.reaped_, false);
        exitCode_ = std::exchange(other.exitCode_, std::nullopt);
    }
    return *this;
}

ProcessHandle::WaitResult ProcessHandle::Wait(std::chrono::milliseconds timeout) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        WaitResult result = PollUntilExit(ClampToPollTimeout(left));
        // A signal or a very long time-out ends a poll early: go on waiting.
        if (result != WaitResult::kTimedOut || Clock::now() >= deadline) return result;
    }
}

ProcessHandle::WaitResult ProcessHandle::WaitForever() {
    for (;;) {
        WaitResult result = PollUntilExit(-1);
        if (result != WaitResult::kTimedOut) return result;
    }
}

std::optional<int> RunProgram(const fs::path& program, const std::vector<std::string>& arguments,
                              const fs::path& workingFolder) {
    ProcessHandle process = StartProcess(program, arguments, workingFolder);
    if (!process.valid() || process.WaitForever() != ProcessHandle::WaitResult::kExited) return std::nullopt;
    return process.ExitCode();
}

}  // namespace launcher::platform
