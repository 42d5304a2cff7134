/*
 * Starts child processes and follows them to their end. The tool runner, both background classes
 * and StartChild go through Spawn and differ in whether output goes to a pipe or a log file.
 * Descriptors made here are close-on-exec, so a child keeps just the copies Spawn puts on its
 * standard streams. A process id may be signalled only until the child is reaped, since the system
 * can then reuse the number; pid_ and ended_ record that moment.
 */
#include "harness/ToolProcess.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <regex>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace launcher::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Clamped at 0 because a negative timeout makes poll() wait without limit.
int RemainingMs(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

// Follows the shell's convention: exit(3) gives 3, death by SIGKILL (9) gives 137.
int ExitCodeOf(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

// Waits for our child `pid` up to the deadline; nullopt when it still runs.
// `usage`, when given, takes what the child used.
std::optional<int> WaitUntil(pid_t pid, Clock::time_point deadline, rusage* usage = nullptr) {
    for (;;) {
        int status = 0;
        // WNOHANG returns 0 while the child still runs, which leaves room for the deadline check.
        // A return of `pid` has also reaped the child, so the caller must not signal or wait for
        // that id again.
        pid_t done = ::wait4(pid, &status, WNOHANG, usage);
        if (done == pid) return ExitCodeOf(status);
        if (done < 0) return -1;
        if (Clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Our environment without the variables `unset` names.
std::vector<std::string> EnvironmentWithout(const std::vector<std::string>& unset) {
    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string variable(*entry);
        // Compares the whole name: unsetting "PATH" removes "PATH=/bin" but leaves "PATHS=x".
        const std::string name = variable.substr(0, variable.find('='));
        if (std::find(unset.begin(), unset.end(), name) == unset.end()) variables.push_back(variable);
    }
    return variables;
}

// Builds the array form that posix_spawn expects for argv and envp. The pointers lead into
// `words`, so that vector must outlive the result and stay unchanged while it is in use.
std::vector<char*> NullTerminated(std::vector<std::string>& words) {
    std::vector<char*> pointers;
    for (std::string& word : words) pointers.push_back(word.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Every child of a test starts here: stdin from /dev/null, stdout into
// `stdoutFd` and stderr into `stderrFd`, our environment without `unset`.
pid_t Spawn(const std::filesystem::path& program, const std::vector<std::string>& arguments, int stdoutFd, int stderrFd,
            const std::filesystem::path& workingFolder = {}, const std::vector<std::string>& unset = {}) {
    // Has to come before EnvironmentWithout copies the environment, or this child would not get
    // the variables.
    KeepChildrenOffProxies();
    std::vector<std::string> words{program.string()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv = NullTerminated(words);
    std::vector<std::string> variables = EnvironmentWithout(unset);
    std::vector<char*> envp = NullTerminated(variables);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // The copy dup2 makes is not close-on-exec, so it survives into the program while the original
    // descriptor is closed.
    posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, stderrFd, STDERR_FILENO);
    // Takes effect in the child alone; the test's own working folder stays as it is.
    if (!workingFolder.empty()) posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
    pid_t pid = -1;
    int error = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns its error number directly instead of setting errno.
    if (error != 0) throw std::runtime_error("cannot start " + program.string());
    return pid;
}

// A log file a child writes its output to, closed in the test once the child has it.
class LogFile {
public:
    explicit LogFile(const std::filesystem::path& file)
        : fd_(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)) {
        if (fd_ < 0) throw std::runtime_error("cannot open " + file.string());
    }
    ~LogFile() { ::close(fd_); }
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

// Owns both ends. An end set to -1 is closed or handed on, so closing twice does nothing and
// cannot hit a descriptor that has since been given the same number.
struct Pipe {
    int read = -1, write = -1;
    Pipe() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe");
        read = fds[0];
        write = fds[1];
    }
    ~Pipe() {
        CloseRead();
        CloseWrite();
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    void CloseRead() {
        if (read >= 0) ::close(read);
        read = -1;
    }
    void CloseWrite() {
        if (write >= 0) ::close(write);
        write = -1;
    }
};

}  // namespace

void KeepChildrenOffProxies() {
    ::setenv("no_proxy", "127.0.0.1,localhost", 1);
    ::setenv("NO_PROXY", "127.0.0.1,localhost", 1);
}

ToolResult RunTool(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                   std::chrono::seconds timeout) {
    Pipe output;
    pid_t pid = Spawn(program, arguments, output.write, output.write);
    // While we held a write end ourselves, read() would never report the end of the output.
    output.CloseWrite();

    ToolResult result;
    // Fixed once for the whole run, so a program that keeps printing cannot extend its time.
    auto deadline = Clock::now() + timeout;
    char buffer[4096];
    for (;;) {
        pollfd wanted{output.read, POLLIN, 0};
        int ready = ::poll(&wanted, 1, RemainingMs(deadline));
        if (ready <= 0) {
            result.timedOut = true;
            break;
        }
        ssize_t got = ::read(output.read, buffer, sizeof buffer);
        // A read of 0 bytes means that every copy of the write end is closed, including those held
        // by processes the tool started itself.
        if (got <= 0) break;
        result.output.append(buffer, static_cast<std::size_t>(got));
    }
    // The child has not been reaped yet, so the id is still its own. Its exit code then normally
    // becomes 137.
    if (result.timedOut) ::kill(pid, SIGKILL);
    rusage usage{};
    // Closing the output is not yet exiting: the child gets up to 10 s more, after which the code
    // is -1.
    result.exitCode = WaitUntil(pid, Clock::now() + std::chrono::seconds(10), &usage).value_or(-1);
    // Linux reports ru_maxrss in KiB, so no conversion is needed.
    result.peakRssKiB = usage.ru_maxrss;
    return result;
}

BackgroundServer::BackgroundServer(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                                   const std::filesystem::path& logFile) {
    Pipe output;
    {
        LogFile log(logFile);
        pid_ = Spawn(program, arguments, output.write, log.fd());
    }
    output.CloseWrite();
    stdout_ = output.read;
    // The read end now belongs to this object; -1 keeps the Pipe's destructor from closing it.
    output.read = -1;

    auto deadline = Clock::now() + std::chrono::seconds(10);
    char c = 0;
    while (firstLine_.size() < 1024) {
        pollfd wanted{stdout_, POLLIN, 0};
        // Reads one byte at a time so that nothing after the newline is taken from the pipe.
        // Timeout, end of output or newline ends the line, and whatever came before is kept.
        if (::poll(&wanted, 1, RemainingMs(deadline)) <= 0 || ::read(stdout_, &c, 1) != 1 || c == '\n') break;
        firstLine_ += c;
    }
    std::smatch match;
    static const std::regex listening(R"(listening on http://127\.0\.0\.1:(\d+)/)");
    // regex_match needs the whole line to fit; extra text before or after the address leaves port_
    // at -1.
    if (std::regex_match(firstLine_, match, listening)) port_ = std::stoi(match[1]);
}

BackgroundServer::~BackgroundServer() {
    Stop(std::chrono::milliseconds(5000));
    if (stdout_ >= 0) ::close(stdout_);
}

std::string BackgroundServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/" + path;
}

std::optional<int> BackgroundServer::Stop(std::chrono::milliseconds timeout) {
    // pid_ is -1 after the first Stop, so the destructor sends no second signal to an id that was
    // already reaped.
    if (pid_ < 0) return std::nullopt;
    ::kill(pid_, SIGTERM);
    std::optional<int> code = WaitUntil(pid_, Clock::now() + timeout);
    if (!code) {
        ::kill(pid_, SIGKILL);
        // Reaps the killed child. Its code is dropped on purpose: `code` stays empty to tell the
        // caller that SIGTERM was not enough.
        WaitUntil(pid_, Clock::now() + std::chrono::seconds(10));
    }
    pid_ = -1;
    return code;
}

BackgroundProcess::BackgroundProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                                     const std::filesystem::path& logFile, const std::filesystem::path& workingFolder) {
    LogFile log(logFile);
    pid_ = Spawn(program, arguments, log.fd(), log.fd(), workingFolder);
}

BackgroundProcess::~BackgroundProcess() { Kill(); }

bool BackgroundProcess::Running() {
    if (ended_) return false;
    int status = 0;
    // waitpid returns 0 only while the child runs. Its id (now reaped) and -1 (nothing to wait
    // for) both count as ended.
    ended_ = ::waitpid(pid_, &status, WNOHANG) != 0;
    return !ended_;
}

void BackgroundProcess::Kill() {
    // Running() also reaps a child that ended by itself, so the signal below goes to a process
    // that is still ours.
    if (!Running()) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    ended_ = true;
}

std::optional<int> BackgroundProcess::Stop(int signal, std::chrono::milliseconds timeout) {
    if (!Running()) return std::nullopt;
    ::kill(pid_, signal);
    std::optional<int> code = WaitUntil(pid_, Clock::now() + timeout);
    if (!code) {
        ::kill(pid_, SIGKILL);
        WaitUntil(pid_, Clock::now() + std::chrono::seconds(10));
    }
    ended_ = true;
    return code;
}

pid_t StartChild(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                 const std::filesystem::path& logFile, const std::vector<std::string>& unset) {
    LogFile log(logFile);
    return Spawn(program, arguments, log.fd(), log.fd(), {}, unset);
}

int FreeLoopbackPort() {
    int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0) return -1;
    // Zeroing leaves the port at 0, which makes bind() choose a free one; getsockname then tells
    // which, in network byte order. When either call fails the result stays -1.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = -1;
    if (::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(socket);
    return port;
}

}  // namespace launcher::testing
