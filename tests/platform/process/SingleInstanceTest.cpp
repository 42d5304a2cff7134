#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/fsuid.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/SingleInstance.h"
#include "support/TempDir.h"

namespace launcher::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::TempDir;

// Short: the socket's name must fit a socket address.
std::string UniqueName() {
    const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    return "Instance-" + std::to_string(::getpid()) + "-" + std::to_string(std::hash<std::string>{}(test));
}

// Sets or removes environment variables for one test and puts the old
// values back afterwards.
class ScopedEnvironment {
public:
    explicit ScopedEnvironment(const std::map<std::string, std::optional<std::string>>& values) {
        for (const auto& [name, value] : values) {
            const char* old = std::getenv(name.c_str());
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
            Set(name, value);
        }
    }
    ~ScopedEnvironment() {
        for (const auto& [name, value] : saved_) Set(name, value);
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    static void Set(const std::string& name, const std::optional<std::string>& value) {
        if (value) {
            ::setenv(name.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name.c_str());
        }
    }
    std::map<std::string, std::optional<std::string>> saved_;
};

// A lock file that "someone else" holds: an flock on an open file of its own.
class HeldLock {
public:
    explicit HeldLock(const fs::path& path) : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666)) {
        EXPECT_GE(fd_, 0) << path;
        EXPECT_EQ(::flock(fd_, LOCK_EX | LOCK_NB), 0) << path;
    }
    ~HeldLock() { ::close(fd_); }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;

private:
    int fd_;
};

// An unprivileged account that exists on every Debian system.
constexpr uid_t kNobody = 65534;

// A process that acts for another user on the restore socket at `path`: it
// listens there, or connects and asks for a restore. Root gets there first
// (the folder is private) and becomes the other user before the kernel notes
// who the peer is, which is what a peer of another user looks like. What it
// received as a listener comes back from Received().
class ForeignPeer {
public:
    enum class Role { kListener, kClient };

    ForeignPeer(Role role, const fs::path& path) {
        int ready[2];
        int report[2];
        EXPECT_EQ(::pipe(ready), 0);
        EXPECT_EQ(::pipe(report), 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(report[0]);
            ::_exit(role == Role::kListener ? Listen(address, ready[1], report[1]) : Ask(address));
        }
        ::close(ready[1]);
        ::close(report[1]);
        char byte = 0;
        EXPECT_EQ(::read(ready[0], &byte, 1), role == Role::kListener ? 1 : 0) << "the other user's process";
        ::close(ready[0]);
        report_ = report[0];
    }
    ~ForeignPeer() { Wait(); }
    ForeignPeer(const ForeignPeer&) = delete;
    ForeignPeer& operator=(const ForeignPeer&) = delete;

    // Ends with the process: what a listener was sent, or "" when it was
    // sent nothing.
    std::string Received() {
        std::string received;
        char buffer[64];
        for (ssize_t got; (got = ::read(report_, buffer, sizeof(buffer))) > 0;) received.append(buffer, got);
        Wait();
        return received;
    }

    // True when the process ended well: a client that was heard out.
    bool Wait() {
        if (pid_ <= 0) return false;
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        ::close(report_);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

private:
    // Only async-signal-safe calls from here: the test process has threads.
    static int Listen(const sockaddr_un& address, int ready, int report) {
        int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) return 2;
        if (::chmod(address.sun_path, 0666) != 0 || ::setresuid(kNobody, kNobody, kNobody) != 0) return 3;
        if (::listen(listener, 1) != 0 || ::write(ready, "r", 1) != 1) return 4;
        pollfd entry{listener, POLLIN, 0};
        if (::poll(&entry, 1, 10000) != 1) return 5;
        int connection = ::accept(listener, nullptr, nullptr);
        char buffer[64];
        for (;;) {
            pollfd input{connection, POLLIN, 0};
            if (::poll(&input, 1, 10000) != 1) return 6;
            ssize_t got = ::read(connection, buffer, sizeof(buffer));
            if (got <= 0) return 0;
            if (::write(report, buffer, static_cast<std::size_t>(got)) != got) return 7;
        }
    }

    // Another user's identity, root's file access: through the private folder.
    static int Ask(const sockaddr_un& address) {
        if (::setresuid(kNobody, kNobody, 0) != 0) return 2;
        ::setfsuid(0);
        int client = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) return 3;
        // A listener that hangs up at once may do so before this is sent.
        (void)!::send(client, "restore\n", 8, MSG_NOSIGNAL);
        // Until the listener has done with us, however it did.
        pollfd input{client, POLLIN, 0};
        char byte = 0;
        if (::poll(&input, 1, 10000) != 1) return 5;
        (void)!::read(client, &byte, 1);
        return 0;
    }

    pid_t pid_ = -1;
    int report_ = -1;
};

class SingleInstanceTest : public ::testing::Test {
protected:
    std::string LockName() const { return name_ + "-" + std::to_string(::geteuid()) + ".lock"; }
    fs::path SocketPath() const { return cacheFolder_ / (name_ + "-" + std::to_string(::geteuid()) + ".sock"); }

    const std::string name_ = UniqueName();
    TempDir dir_;
    const fs::path cache_ = dir_ / "cache";
    const fs::path cacheFolder_ = cache_ / "OstrandOnlineLauncher";
};

TEST_F(SingleInstanceTest, SecondStartWaitsAsksForRestoreAndTakesOverAfterTheFirst) {
    ScopedEnvironment environment({{"XDG_RUNTIME_DIR", std::nullopt}, {"XDG_CACHE_HOME", cache_.string()}});
    auto first = std::make_unique<SingleInstance>(name_);
    SingleInstance second(name_);
    ASSERT_TRUE(first->Acquire(0ms));
    EXPECT_TRUE(first->Acquire(0ms)) << "holding it already";
    EXPECT_FALSE(second.ListenForRestore([] {})) << "only the holder listens";

    std::promise<void> restored;
    ASSERT_TRUE(first->ListenForRestore([&restored] { restored.set_value(); }));

    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(second.Acquire(1500ms));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 1400ms);

    ASSERT_TRUE(second.RequestRestore());
    EXPECT_EQ(restored.get_future().wait_for(10s), std::future_status::ready);

    first.reset();
    EXPECT_FALSE(second.RequestRestore()) << "nobody listens any more";
    EXPECT_TRUE(second.Acquire(1500ms));
}

TEST_F(SingleInstanceTest, WithoutRuntimeFolderTheLockGoesToAnOwnerOnlyCacheFolder) {
    ScopedEnvironment environment({{"XDG_RUNTIME_DIR", std::nullopt}, {"XDG_CACHE_HOME", cache_.string()}});
    // The shared name of old, taken first by another user: no longer ours.
    const fs::path sharedName = fs::temp_directory_path() / LockName();
    HeldLock squatter(sharedName);

    SingleInstance first(name_);
    SingleInstance second(name_);
    EXPECT_TRUE(first.Acquire(0ms));
    EXPECT_EQ(first.GuardProblem(), "");
    EXPECT_FALSE(second.Acquire(0ms)) << "the guard still works";
    EXPECT_TRUE(fs::is_regular_file(cacheFolder_ / LockName()));
    struct stat info {};
    ASSERT_EQ(::lstat(cacheFolder_.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    fs::remove(sharedName);
}

TEST_F(SingleInstanceTest, FolderAnotherUserCouldChangeIsNeverUsed) {
    struct Case {
        const char* what;
        std::function<void(const fs::path& folder, const fs::path& decoy)> plant;
        bool needsRoot;  // only root can give a folder away
    } cases[] = {
        {"writable by everybody",
         [](const fs::path& folder, const fs::path&) {
             fs::create_directories(folder);
             fs::permissions(folder, fs::perms::all);
         },
         false},
        {"a link to a folder of the attacker's choice",
         [](const fs::path& folder, const fs::path& decoy) {
             fs::create_directories(folder.parent_path());
             fs::create_symlink(decoy, folder);
         },
         false},
        {"owned by another user",
         [](const fs::path& folder, const fs::path&) {
             fs::create_directories(folder);
             fs::permissions(folder, fs::perms::owner_all);
             ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && ::geteuid() != 0) continue;
        TempDir root;
        const fs::path decoy = root / "decoy";
        fs::create_directories(decoy);
        const fs::path runtime = root / "runtime";
        const fs::path cache = root / "cache";
        const fs::path cacheFolder = cache / "OstrandOnlineLauncher";
        auto lockIn = [&](const fs::path& folder) { return (fs::is_symlink(folder) ? decoy : folder) / LockName(); };
        ScopedEnvironment environment({{"XDG_RUNTIME_DIR", runtime.string()}, {"XDG_CACHE_HOME", cache.string()}});

        // An unsafe runtime folder: the lock moves on to the cache folder.
        c.plant(runtime, decoy);
        {
            HeldLock squatter(lockIn(runtime));
            SingleInstance instance(name_);
            EXPECT_TRUE(instance.Acquire(0ms));
            EXPECT_EQ(instance.GuardProblem(), "");
            EXPECT_TRUE(fs::exists(cacheFolder / LockName()));
        }
        fs::remove_all(cache);

        // An unsafe cache folder too: no guard rather than a player locked out,
        // and nothing made in the planted folder.
        c.plant(cacheFolder, decoy);
        HeldLock squatter(lockIn(cacheFolder));
        const auto before = std::distance(fs::directory_iterator(decoy), fs::directory_iterator());
        SingleInstance instance(name_);
        EXPECT_TRUE(instance.Acquire(0ms));
        EXPECT_NE(instance.GuardProblem().find("running without the guard"), std::string::npos);
        EXPECT_FALSE(instance.ListenForRestore([] {}));
        EXPECT_FALSE(instance.RequestRestore());
        EXPECT_EQ(std::distance(fs::directory_iterator(decoy), fs::directory_iterator()), before);
    }
}

// The private folder keeps other users off the socket; should one get there
// all the same, neither end talks to it.
TEST_F(SingleInstanceTest, RestoreSocketPeersOfAnotherUserAreNotTalkedTo) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can act as another user";
    ScopedEnvironment environment({{"XDG_RUNTIME_DIR", std::nullopt}, {"XDG_CACHE_HOME", cache_.string()}});

    SingleInstance second(name_);  // makes the folder, takes no lock
    {
        SCOPED_TRACE("a listener of another user in the running launcher's place");
        ForeignPeer listener(ForeignPeer::Role::kListener, SocketPath());
        EXPECT_FALSE(second.RequestRestore());
        EXPECT_NE(second.RestoreProblem().find("served by user 65534"), std::string::npos) << second.RestoreProblem();
        EXPECT_EQ(listener.Received(), "") << "nothing is said to another user";
        fs::remove(SocketPath());
    }

    SCOPED_TRACE("a client of another user asks the running launcher");
    std::mutex mutex;
    std::condition_variable changed;
    int restores = 0;
    SingleInstance first(name_);
    ASSERT_TRUE(first.Acquire(0ms));
    ASSERT_TRUE(first.ListenForRestore([&] {
        std::lock_guard<std::mutex> lock(mutex);
        ++restores;
        changed.notify_all();
    }));
    EXPECT_TRUE(ForeignPeer(ForeignPeer::Role::kClient, SocketPath()).Wait());
    // The listener takes one request at a time: once ours is heard, the other
    // user's was dealt with before it.
    SingleInstance third(name_);
    ASSERT_TRUE(third.RequestRestore());
    std::unique_lock<std::mutex> lock(mutex);
    EXPECT_TRUE(changed.wait_for(lock, 10s, [&] { return restores > 0; }));
    EXPECT_EQ(restores, 1) << "only our own request restores the window";
}

TEST_F(SingleInstanceTest, NoFolderAtAllMeansNoGuard) {
    ScopedEnvironment environment(
        {{"XDG_RUNTIME_DIR", std::nullopt}, {"XDG_CACHE_HOME", std::nullopt}, {"HOME", std::nullopt}});
    SingleInstance first(name_);
    SingleInstance second(name_);
    EXPECT_TRUE(first.Acquire(0ms));
    EXPECT_TRUE(second.Acquire(0ms));
    EXPECT_NE(first.GuardProblem(), "");
}

}  // namespace
}  // namespace launcher::platform
