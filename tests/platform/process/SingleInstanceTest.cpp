#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <iterator>
#include <map>
#include <memory>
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

class SingleInstanceTest : public ::testing::Test {
protected:
    std::string LockName() const { return name_ + "-" + std::to_string(::geteuid()) + ".lock"; }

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
