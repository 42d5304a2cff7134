#include "platform/Processes.h"

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fstream>
#include <system_error>
#include <thread>
#include <utility>

extern char** environ;

namespace launcher::platform {
namespace fs = std::filesystem;
namespace {

// The kernel cuts /proc/<pid>/comm to this many characters.
constexpr std::size_t kCommandNameLimit = 15;
constexpr std::string_view kDeletedSuffix = " (deleted)";

// Direct system calls: glibc 2.36's <sys/pidfd.h> declares its wrappers
// without C linkage, so C++ code cannot link against them.
int OpenPidFd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0U)); }

bool SendSignal(int pidfd, int signal) {
    return ::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0U) == 0;
}

std::string AsciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::vector<pid_t> ListProcessIds() {
    std::vector<pid_t> ids;
    std::error_code ec;
    for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            continue;
        }
        try {
            ids.push_back(static_cast<pid_t>(std::stol(name)));
        } catch (const std::out_of_range&) {
        }
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

// The file name of the process's executable. The exe link gives the whole
// name (also of a binary that was replaced on disk since); comm serves only
// when the link is unreadable (another user's process) and is short enough
// to be uncut.
std::optional<std::string> ExecutableNameOf(pid_t pid) {
    const fs::path folder = fs::path("/proc") / std::to_string(pid);
    std::error_code ec;
    std::string target = fs::read_symlink(folder / "exe", ec).string();
    if (!ec) {
        if (target.size() > kDeletedSuffix.size() && target.ends_with(kDeletedSuffix)) {
            target.resize(target.size() - kDeletedSuffix.size());
        }
        return fs::path(target).filename().string();
    }
    std::ifstream comm(folder / "comm");
    std::string name;
    if (!std::getline(comm, name) || name.empty() || name.size() >= kCommandNameLimit) return std::nullopt;
    return name;
}

int ClampToPollTimeout(std::chrono::milliseconds timeout) {
    if (timeout.count() <= 0) return 0;
    return static_cast<int>(std::min<std::chrono::milliseconds::rep>(timeout.count(), INT_MAX));
}

int ExitCodeOf(const siginfo_t& info) {
    return info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
}

class SpawnFileActions {
public:
    SpawnFileActions() { posix_spawn_file_actions_init(&actions_); }
    ~SpawnFileActions() { posix_spawn_file_actions_destroy(&actions_); }
    SpawnFileActions(const SpawnFileActions&) = delete;
    SpawnFileActions& operator=(const SpawnFileActions&) = delete;
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

class SpawnAttributes {
public:
    SpawnAttributes() { posix_spawnattr_init(&attributes_); }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    posix_spawnattr_t* get() { return &attributes_; }

private:
    posix_spawnattr_t attributes_;
};

// The started program gets default signal handling and an empty signal mask,
// whatever our threads have set up.
bool ResetSignals(SpawnAttributes& attributes) {
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    return posix_spawnattr_setsigmask(attributes.get(), &none) == 0 &&
           posix_spawnattr_setsigdefault(attributes.get(), &all) == 0 &&
           posix_spawnattr_setflags(attributes.get(), POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0;
}

}  // namespace

ProcessHandle::ProcessHandle(pid_t pid) {
    if (pid <= 0) return;
    int fd = OpenPidFd(pid);
    if (fd < 0) return;
    pid_ = pid;
    pidfd_ = fd;
}

ProcessHandle::ProcessHandle(pid_t child, int pidfd) : pid_(child), pidfd_(pidfd), child_(true) {}

ProcessHandle::~ProcessHandle() { Close(); }

ProcessHandle::ProcessHandle(ProcessHandle&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      pidfd_(std::exchange(other.pidfd_, -1)),
      child_(std::exchange(other.child_, false)),
      reaped_(std::exchange(other.reaped_, false)),
      exitCode_(std::exchange(other.exitCode_, std::nullopt)) {}

ProcessHandle& ProcessHandle::operator=(ProcessHandle&& other) noexcept {
    if (this != &other) {
        Close();
        pid_ = std::exchange(other.pid_, -1);
        pidfd_ = std::exchange(other.pidfd_, -1);
        child_ = std::exchange(other.child_, false);
        reaped_ = std::exchange(other.reaped_, false);
        exitCode_ = std::exchange(other.exitCode_, std::nullopt);
    }
    return *this;
}

void ProcessHandle::Close() noexcept {
    if (child_ && !reaped_) {
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG) == 0 && info.si_pid == 0) {
            // Still running: someone must collect it when it ends, or it stays
            // a zombie for as long as we run. Its id stays ours until then.
            try {
                std::thread([pid = pid_] {
                    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
                    }
                }).detach();
            } catch (const std::system_error&) {
            }
        }
    }
    if (pidfd_ >= 0) ::close(pidfd_);
    pidfd_ = -1;
    pid_ = -1;
    child_ = false;
    reaped_ = false;
}

void ProcessHandle::ReapChild() {
    siginfo_t info{};
    int result;
    while ((result = ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED)) < 0 && errno == EINTR) {
    }
    // ECHILD: already collected (SIGCHLD ignored); the exit code is lost then.
    if (result == 0) exitCode_ = ExitCodeOf(info);
    reaped_ = true;
}

ProcessHandle::WaitResult ProcessHandle::PollUntilExit(int timeoutMs) {
    if (!valid()) return WaitResult::Failed;
    if (child_ && reaped_) return WaitResult::Exited;
    pollfd entry{pidfd_, POLLIN, 0};
    const int ready = ::poll(&entry, 1, timeoutMs);
    if (ready == 0) return WaitResult::TimedOut;
    if (ready < 0) return errno == EINTR ? WaitResult::TimedOut : WaitResult::Failed;
    if ((entry.revents & (POLLERR | POLLNVAL)) != 0) return WaitResult::Failed;
    if (child_) ReapChild();
    return WaitResult::Exited;
}

ProcessHandle::WaitResult ProcessHandle::Wait(std::chrono::milliseconds timeout) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        WaitResult result = PollUntilExit(ClampToPollTimeout(left));
        // A signal or a very long time-out ends a poll early: go on waiting.
        if (result != WaitResult::TimedOut || Clock::now() >= deadline) return result;
    }
}

ProcessHandle::WaitResult ProcessHandle::WaitForever() {
    for (;;) {
        WaitResult result = PollUntilExit(-1);
        if (result != WaitResult::TimedOut) return result;
    }
}

bool ProcessHandle::Terminate() {
    if (!valid()) return false;
    if (child_ && reaped_) return true;
    return SendSignal(pidfd_, SIGKILL) || errno == ESRCH;
}

ProcessHandle FindProcessByName(const std::string& fileName) {
    if (fileName.empty()) return {};
    const std::string wanted = AsciiLower(fileName);
    auto matches = [&wanted](pid_t pid) {
        std::optional<std::string> name = ExecutableNameOf(pid);
        return name && AsciiLower(*name) == wanted;
    };
    for (pid_t pid : ListProcessIds()) {
        if (!matches(pid)) continue;
        ProcessHandle handle(pid);
        // The id may have passed to another process between the look and the
        // open. Looking again while the handle's process still runs proves the
        // name belongs to the process the handle holds.
        if (!handle.valid() || !matches(pid)) continue;
        if (handle.Wait(std::chrono::milliseconds(0)) == ProcessHandle::WaitResult::TimedOut) return handle;
    }
    return {};
}

ProcessHandle StartProcess(const fs::path& program, const std::vector<std::string>& arguments,
                           const fs::path& workingFolder) {
    std::error_code ec;
    // Absolute: a relative program must not be looked up in the new working folder.
    const std::string programPath = fs::absolute(program, ec).string();
    if (ec || program.empty()) return {};

    std::vector<std::string> argumentStorage;
    argumentStorage.reserve(arguments.size() + 1);
    argumentStorage.push_back(programPath);
    argumentStorage.insert(argumentStorage.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : argumentStorage) argv.push_back(argument.data());
    argv.push_back(nullptr);

    SpawnFileActions actions;
    SpawnAttributes attributes;
    if (!workingFolder.empty() && posix_spawn_file_actions_addchdir_np(actions.get(), workingFolder.c_str()) != 0) {
        return {};
    }
    if (posix_spawn_file_actions_addclosefrom_np(actions.get(), 3) != 0 || !ResetSignals(attributes)) return {};

    pid_t child = -1;
    // glibc reports a failed chdir or exec here, not as a child exiting with 127.
    if (posix_spawn(&child, programPath.c_str(), actions.get(), attributes.get(), argv.data(), environ) != 0) {
        return {};
    }
    int pidfd = OpenPidFd(child);
    if (pidfd < 0) {
        // Without a handle nobody could wait for it: undo the start.
        ::kill(child, SIGKILL);
        while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
        return {};
    }
    return ProcessHandle(child, pidfd);
}

std::optional<int> RunProgram(const fs::path& program, const std::vector<std::string>& arguments,
                              const fs::path& workingFolder) {
    ProcessHandle process = StartProcess(program, arguments, workingFolder);
    if (!process.valid() || process.WaitForever() != ProcessHandle::WaitResult::Exited) return std::nullopt;
    return process.ExitCode();
}

}  // namespace launcher::platform
