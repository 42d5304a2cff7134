#pragma once
// Processes: search by executable name, start with an argument list (never
// through a shell), wait, terminate.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace launcher::platform {

// An owned reference to another process. Closing it does not end the process.
class ProcessHandle {
public:
    ProcessHandle() = default;
    explicit ProcessHandle(pid_t pid);
    ~ProcessHandle();
    ProcessHandle(ProcessHandle&& other) noexcept;
    ProcessHandle& operator=(ProcessHandle&& other) noexcept;
    ProcessHandle(const ProcessHandle&) = delete;
    ProcessHandle& operator=(const ProcessHandle&) = delete;

    bool valid() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    enum class WaitResult { Exited, TimedOut, Failed };
    // Waits for the process to end (also when it is not our child).
    WaitResult Wait(std::chrono::milliseconds timeout);
    WaitResult WaitForever();
    bool Terminate();  // forced end

private:
    void Close();
    pid_t pid_ = -1;
    int pidfd_ = -1;  // lets us wait for processes that are not our children
};

// The first process, in process-table order, whose executable file name
// (without folder) equals `fileName` with ASCII letters folded to lower case
// and compared whole. The calling process itself is not skipped.
ProcessHandle FindProcessByName(const std::string& fileName);

// Starts `program` with `arguments` (argv[1..]) in `workingFolder`, directly,
// without a shell. Returns an invalid handle when it could not be started.
ProcessHandle StartProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                           const std::filesystem::path& workingFolder);

// Starts and waits without limit; returns the exit code or nullopt when the
// program could not be started.
std::optional<int> RunProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                              const std::filesystem::path& workingFolder);

}  // namespace launcher::platform
