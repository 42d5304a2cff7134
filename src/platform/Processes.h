#pragma once
// Processes: start with an argument list (never through a shell) and a
// changed environment, wait, terminate.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/UniqueFd.h"

namespace launcher::platform {

// One variable of the environment a started program inherits from ours: set
// to `value`, or removed when there is none.
struct EnvironmentChange {
    std::string name;
    std::optional<std::string> value;
};
using EnvironmentChanges = std::vector<EnvironmentChange>;

// An owned reference to another process. Closing it does not end the process.
// A handle refers to one process for its whole life, even if the process id
// is reused after that process ends.
class ProcessHandle {
public:
    ProcessHandle() = default;
    // Refers to a running process that need not be our child; invalid when
    // there is no such process.
    explicit ProcessHandle(pid_t pid);
    ~ProcessHandle();
    ProcessHandle(ProcessHandle&& other) noexcept;
    ProcessHandle& operator=(ProcessHandle&& other) noexcept;
    ProcessHandle(const ProcessHandle&) = delete;
    ProcessHandle& operator=(const ProcessHandle&) = delete;

    bool valid() const { return pidfd_ != kNoFile; }
    pid_t Pid() const { return pid_; }

    enum class WaitResult { kExited, kTimedOut, kFailed };
    // Waits for the process to end (also when it is not our child).
    WaitResult Wait(std::chrono::milliseconds timeout);
    WaitResult WaitForever();
    // Forced end (SIGKILL). True when the process is gone or was told to go.
    bool Terminate();
    // For a process we started, once a wait has seen it end: its exit code,
    // or 128 + the signal number that ended it.
    std::optional<int> ExitCode() const { return exitCode_; }

private:
    friend ProcessHandle StartProcess(const std::filesystem::path&, const std::vector<std::string>&,
                                      const std::filesystem::path&, const EnvironmentChanges&);
    ProcessHandle(pid_t child, NativeFile pidfd);  // a child we started: we reap it
    WaitResult PollUntilExit(int timeoutMs);
    void ReapChild();
    void Close() noexcept;

    pid_t pid_ = -1;
    // Lets us wait for processes that are not our children: a pidfd, or the
    // process handle on Windows.
    NativeFile pidfd_ = kNoFile;
    bool child_ = false;
    bool reaped_ = false;
    std::optional<int> exitCode_;
};

// Starts `program` with `arguments` (argv[1..]) in `workingFolder` (the
// current folder when empty), directly, without a shell, with none of our
// file descriptors beyond 0..2, and with our environment changed by
// `environment`. Returns an invalid handle when it could not be started. The
// child is reaped even when the handle is dropped early.
ProcessHandle StartProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                           const std::filesystem::path& workingFolder, const EnvironmentChanges& environment = {});

// The id of the calling process.
pid_t CurrentProcessId();

// Starts and waits without limit; returns the exit code (as ExitCode) or
// nullopt when the program could not be started.
std::optional<int> RunProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                              const std::filesystem::path& workingFolder);

}  // namespace launcher::platform
