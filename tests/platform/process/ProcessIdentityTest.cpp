/*
 * Checks that OpenProcessRunning gives a handle only when the process with the given id runs the
 * given program file. The fixture starts copies of sleep from a temporary folder and keeps their
 * handles in `started_`, while the tests work with the bare ids, as a caller would. Files are then
 * linked, replaced or deleted under the running processes to see whether the match still holds.
 */
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ProcessIdentity.h"
#include "platform/Processes.h"
#include "support/TempDir.h"

namespace launcher::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::TempDir;

// Copies of sleep stand in for the launcher and for the player's other
// programs: what counts is which file a process runs, never its name.
class ProcessIdentityTest : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(dir_ / "elsewhere"); }

    // Sleepers run for 30 seconds and would otherwise outlive the test and its folder.
    void TearDown() override {
        for (ProcessHandle& process : started_) process.Terminate();
    }

    fs::path SleepCopy(const fs::path& path) {
        fs::copy_file("/bin/sleep", path, fs::copy_options::overwrite_existing);
        return path;
    }

    pid_t Start(const fs::path& program) {
        started_.push_back(StartProcess(program, {"30"}, dir_.path()));
        // EXPECT, because gtest's ASSERT macros return without a value and this function has to
        // return an id.
        EXPECT_TRUE(started_.back().valid()) << program;
        return started_.back().Pid();
    }

    TempDir dir_;
    const fs::path launcher_ = dir_ / "Launcher";
    std::vector<ProcessHandle> started_;
};

TEST_F(ProcessIdentityTest, OnlyAProcessRunningTheLauncherFileIsTheLauncher) {
    const pid_t launcher = Start(SleepCopy(launcher_));
    const pid_t sameName = Start(SleepCopy(dir_ / "elsewhere" / "Launcher"));
    // Linux shows the program of a process whose file was unlinked with " (deleted)" after the
    // path. This living file's name therefore reads exactly like a deleted launcher, and the text
    // of the link alone cannot tell them apart.
    const pid_t deletedLookalike = Start(SleepCopy(dir_ / "Launcher (deleted)"));
    fs::create_symlink(launcher_, dir_ / "link");

    // Our own id is refused even with the right program.
    struct Case {
        const char* what;
        pid_t pid;
        fs::path program;
        bool isLauncher;
    } cases[] = {
        {"the launcher", launcher, launcher_, true},
        {"the launcher through a link", launcher, dir_ / "link", true},
        {"same file name in another folder", sameName, launcher_, false},
        {"a live file whose name ends like a deleted one", deletedLookalike, launcher_, false},
        {"ourselves", ::getpid(), fs::path(fs::read_symlink("/proc/self/exe")), false},
        {"no process", 0, launcher_, false},
        {"no program", launcher, fs::path(), false},
        {"a missing program", launcher, dir_ / "missing", false},
    };
    for (const Case& c : cases) {
        ProcessHandle handle = OpenProcessRunning(c.pid, c.program);
        EXPECT_EQ(handle.valid(), c.isLauncher) << c.what;
        if (c.isLauncher && handle.valid()) {
            EXPECT_EQ(handle.Pid(), c.pid) << c.what;
        }
    }
}

TEST_F(ProcessIdentityTest, LauncherWhoseFileWasReplacedOrDeletedIsStillTheLauncher) {
    const pid_t replaced = Start(SleepCopy(launcher_));
    // A new build renamed over the file, as the updater does it.
    SleepCopy(dir_ / "Launcher.download");
    // The path now names a new file while the process still runs the old one, so comparing the two
    // files no longer gives a match.
    fs::rename(dir_ / "Launcher.download", launcher_);
    EXPECT_TRUE(OpenProcessRunning(replaced, launcher_).valid());

    const fs::path gone = SleepCopy(dir_ / "Gone");
    const pid_t deleted = Start(gone);
    fs::remove(gone);
    EXPECT_TRUE(OpenProcessRunning(deleted, gone).valid());
    // A deleted file matches only the path it was started from, not just any program.
    EXPECT_FALSE(OpenProcessRunning(deleted, launcher_).valid());
}

TEST_F(ProcessIdentityTest, EndedProcessIsNoLauncher) {
    ProcessHandle process = StartProcess(SleepCopy(launcher_), {"0"}, dir_.path());
    ASSERT_TRUE(process.valid());
    const pid_t pid = process.Pid();
    ASSERT_EQ(process.Wait(10s), ProcessHandle::WaitResult::kExited);
    // The launcher file is still in place, so only the end of the process can be the reason for
    // the refusal.
    EXPECT_FALSE(OpenProcessRunning(pid, launcher_).valid());
}

}  // namespace
}  // namespace launcher::platform
