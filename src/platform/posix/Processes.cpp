#include "platform/Processes.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

extern char** environ;

namespace launcher::platform {
namespace fs = std::filesystem;
namespace {

// Direct system calls: glibc 2.36's <sys/pidfd.h> declares its wrappers
// without C linkage, so C++ code cannot link against them.
int OpenPidFd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0U)); }

bool SendSignal(int pidfd, int signal) { return ::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0U) == 0; }

int ExitCodeOf(const siginfo_t& info) { return info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status; }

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

// "NAME=value" entries: ours, without every variable that `changes` names,
// then the variables it sets.
std::vector<std::string> ChangedEnvironment(const EnvironmentChanges& changes) {
    auto named = [&changes](std::string_view entry) {
        const std::string_view name = entry.substr(0, entry.find('='));
        return std::any_of(changes.begin(), changes.end(),
                           [name](const EnvironmentChange& change) { return change.name == name; });
    };
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (!named(*entry)) entries.emplace_back(*entry);
    }
    for (const EnvironmentChange& change : changes) {
        if (change.value) entries.push_back(change.name + "=" + *change.value);
    }
    return entries;
}

// Pointers into `storage` with the closing null pointer that exec expects.
std::vector<char*> NullTerminated(std::vector<std::string>& storage) {
    std::vector<char*> pointers;
    pointers.reserve(storage.size() + 1);
    for (std::string& text : storage) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// A name with "=" or a NUL in either part would set some other variable
// than the one asked for.
bool IsValidChange(const EnvironmentChange& change) {
    const std::string& name = change.name;
    return !name.empty() && name.find('=') == std::string::npos && name.find('\0') == std::string::npos &&
           (!change.value || change.value->find('\0') == std::string::npos);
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

void ProcessHandle::Close() noexcept {
    if (child_ && !reaped_) {
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG) == 0 && info.si_pid == 0) {
            // Still running: someone must collect it when it ends, or it stays
            // a zombie for as long as we run. Its id stays ours until then.
            try {
                std::thread([pid = pid_] {
                    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {}
                }).detach();
            } catch (const std::system_error&) {}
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
    while ((result = ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED)) < 0 && errno == EINTR) {}
    // ECHILD: already collected (SIGCHLD ignored); the exit code is lost then.
    if (result == 0) exitCode_ = ExitCodeOf(info);
    reaped_ = true;
}

ProcessHandle::WaitResult ProcessHandle::PollUntilExit(int timeoutMs) {
    if (!valid()) return WaitResult::kFailed;
    if (child_ && reaped_) return WaitResult::kExited;
    pollfd entry{pidfd_, POLLIN, 0};
    const int ready = ::poll(&entry, 1, timeoutMs);
    if (ready == 0) return WaitResult::kTimedOut;
    if (ready < 0) return errno == EINTR ? WaitResult::kTimedOut : WaitResult::kFailed;
    if ((entry.revents & (POLLERR | POLLNVAL)) != 0) return WaitResult::kFailed;
    if (child_) ReapChild();
    return WaitResult::kExited;
}

bool ProcessHandle::Terminate() {
    if (!valid()) return false;
    if (child_ && reaped_) return true;
    return SendSignal(pidfd_, SIGKILL) || errno == ESRCH;
}

ProcessHandle StartProcess(const fs::path& program, const std::vector<std::string>& arguments,
                           const fs::path& workingFolder, const EnvironmentChanges& environment) {
    std::error_code ec;
    // Absolute: a relative program must not be looked up in the new working folder.
    const std::string programPath = fs::absolute(program, ec).string();
    if (ec || program.empty()) return {};
    if (!std::all_of(environment.begin(), environment.end(), IsValidChange)) return {};

    std::vector<std::string> argumentStorage;
    argumentStorage.reserve(arguments.size() + 1);
    argumentStorage.push_back(programPath);
    argumentStorage.insert(argumentStorage.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv = NullTerminated(argumentStorage);
    std::vector<std::string> environmentStorage = ChangedEnvironment(environment);
    std::vector<char*> envp = NullTerminated(environmentStorage);

    SpawnFileActions actions;
    SpawnAttributes attributes;
    if (!workingFolder.empty() && posix_spawn_file_actions_addchdir_np(actions.get(), workingFolder.c_str()) != 0) {
        return {};
    }
    if (posix_spawn_file_actions_addclosefrom_np(actions.get(), 3) != 0 || !ResetSignals(attributes)) return {};

    pid_t child = -1;
    // glibc reports a failed chdir or exec here, not as a child exiting with 127.
    if (posix_spawn(&child, programPath.c_str(), actions.get(), attributes.get(), argv.data(), envp.data()) != 0) {
        return {};
    }
    int pidfd = OpenPidFd(child);
    if (pidfd < 0) {
        // Without a handle nobody could wait for it: undo the start.
        ::kill(child, SIGKILL);
        while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {}
        return {};
    }
    return ProcessHandle(child, pidfd);
}

pid_t CurrentProcessId() { return ::getpid(); }

}  // namespace launcher::platform
