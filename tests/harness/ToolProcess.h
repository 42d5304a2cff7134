#pragma once
// Every program a test starts is started here: a command-line tool run to
// completion with its output captured, a server in the background whose
// first output line names its address, a program stopped mid-way, or a child
// the test follows itself. Children are ended by their own process id only,
// and none of them sends a loopback request through a proxy.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace launcher::testing {

struct ToolResult {
    int exitCode = -1;  // 128 + signal when a signal ended it
    bool timedOut = false;
    std::string output;   // standard output and error, interleaved
    long peakRssKiB = 0;  // the most memory it, or a child it waited for, held at once
};

// Runs `program` and waits at most `timeout`; a program still running then is
// killed and reported as timed out.
ToolResult RunTool(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                   std::chrono::seconds timeout);

// A server started in the background. Its standard error goes to `logFile`;
// its first line of standard output is read when it starts.
class BackgroundServer {
public:
    BackgroundServer(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                     const std::filesystem::path& logFile);
    ~BackgroundServer();
    BackgroundServer(const BackgroundServer&) = delete;
    BackgroundServer& operator=(const BackgroundServer&) = delete;

    // Empty when the server printed nothing within 10 s.
    const std::string& firstLine() const { return firstLine_; }
    // From "listening on http://127.0.0.1:PORT/"; -1 when the line is not that.
    int port() const { return port_; }
    std::string url(const std::string& path = "") const;

    // SIGTERM, then waits; the exit code, or nullopt when it did not end in
    // time (it is then killed).
    std::optional<int> Stop(std::chrono::milliseconds timeout);

private:
    pid_t pid_ = -1;
    int stdout_ = -1;
    std::string firstLine_;
    int port_ = -1;
};

// A program started in the background for a test that has to stop it
// mid-way. Standard output and error go to `logFile`, which nobody has to
// drain while it runs; it runs in `workingFolder` (ours when empty). Killed
// (SIGKILL) and reaped when the object goes.
class BackgroundProcess {
public:
    BackgroundProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                      const std::filesystem::path& logFile, const std::filesystem::path& workingFolder = {});
    ~BackgroundProcess();
    BackgroundProcess(const BackgroundProcess&) = delete;
    BackgroundProcess& operator=(const BackgroundProcess&) = delete;

    // False once it has ended (it is reaped then).
    bool Running();
    // SIGKILL to this child, then waits for it.
    void Kill();
    // `signal`, then waits up to `timeout` (and kills it after that): its
    // exit code, or nullopt when it had to be killed or had ended before.
    std::optional<int> Stop(int signal, std::chrono::milliseconds timeout);

private:
    pid_t pid_ = -1;
    bool ended_ = false;
};

// Starts `program` with its standard output and error in `logFile` and our
// environment without the variables `unset` names; its process id, which the
// caller waits for and ends. Throws when it cannot be started. For a test
// that follows a child and what the child starts itself.
pid_t StartChild(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                 const std::filesystem::path& logFile, const std::vector<std::string>& unset = {});

// A TCP port on 127.0.0.1 that nobody listened on a moment ago, for a
// program that cannot be told to take an ephemeral port and name it.
int FreeLoopbackPort();

// Sets no_proxy for 127.0.0.1 so that no child ever sends a loopback request
// through a proxy from the environment.
void KeepChildrenOffProxies();

}  // namespace launcher::testing
