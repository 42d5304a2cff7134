// The launcher started as its own updater (the update command): it may wait
// for and end only the launcher that handed over to it by process id, and
// never a program that merely shares the launcher's file name.

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "harness/RunningPrograms.h"
#include "platform/Processes.h"
#include "support/TempDir.h"

namespace launcher::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::EnvironmentChanges;
using platform::ProcessHandle;
using Wait = ProcessHandle::WaitResult;

constexpr const char* kLauncherPidVariable = "OSTRAND_LAUNCHER_PID";

// Settings that name the launcher file and send the new launcher, once it
// starts, to a port where nothing listens, so it ends soon.
std::string UpdaterSettingsXml() {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<VarnelOnline>\n<LauncherSettings>\n"
           "<UpdateCommand>-update</UpdateCommand>\n"
           "<LauncherFilename>Launcher</LauncherFilename>\n"
           "<UpdateUrls><Url name=\"Test server\">http://127.0.0.1:9/test/</Url></UpdateUrls>\n"
           "</LauncherSettings>\n</VarnelOnline>\n";
}

class UpdaterMode : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir_ / "elsewhere");
        fs::copy_file(LAUNCHER_EXECUTABLE, updater_);
        PutOldLauncherInPlace();
        fs::copy_file("/bin/sleep", lookalike_);
        WriteFile(dir_ / "Settings.xml", UpdaterSettingsXml());
        // Read-only: the launcher the updater starts keeps it too.
        ::chmod((dir_ / "Settings.xml").c_str(), 0444);
    }

    void TearDown() override {
        for (ProcessHandle& process : sleepers_) process.Terminate();
        EndNewLauncher();
    }

    // The launcher the updater started: ended here, whatever it does.
    void EndNewLauncher() {
        for (pid_t pid : ProcessesRunning(launcher_)) ProcessHandle(pid).Terminate();
        EXPECT_TRUE(WaitUntilNoneRuns(launcher_, 30s));
    }

    // Ended with the test: it holds the test's output open while it runs.
    ProcessHandle& StartSleeper(const fs::path& program) {
        sleepers_.push_back(platform::StartProcess(program, {"60"}, dir_.path()));
        EXPECT_TRUE(sleepers_.back().valid()) << program;
        return sleepers_.back();
    }

    // A fresh old launcher, put in place the way a running file can be replaced.
    void PutOldLauncherInPlace() {
        fs::copy_file("/bin/sleep", dir_ / "Launcher.new", fs::copy_options::overwrite_existing);
        fs::rename(dir_ / "Launcher.new", launcher_);
    }

    // Runs the updater as the old launcher would start it; its exit code.
    std::optional<int> RunUpdater(const EnvironmentChanges& environment) {
        ProcessHandle updater = platform::StartProcess(updater_, {"-update"}, dir_.path(), environment);
        if (!updater.valid() || updater.Wait(60s) != Wait::kExited) return std::nullopt;
        return updater.ExitCode();
    }

    bool LauncherFileIsTheUpdater() const { return ReadFile(launcher_) == ReadFile(updater_); }

    TempDir dir_;
    const fs::path updater_ = dir_ / "Update";
    const fs::path launcher_ = dir_ / "Launcher";
    const fs::path lookalike_ = dir_ / "elsewhere" / "Launcher";
    std::deque<ProcessHandle> sleepers_;  // a deque: references to them stay valid
};

TEST_F(UpdaterMode, ProgramThatIsNotTheHandingOverLauncherSurvives) {
    ProcessHandle& lookalike = StartSleeper(lookalike_);
    const std::string lookalikePid = std::to_string(lookalike.Pid());
    struct Case {
        const char* what;
        EnvironmentChanges environment;
    } cases[] = {
        {"started without a launcher id", {{kLauncherPidVariable, std::nullopt}}},
        {"id of a program with the launcher's name elsewhere", {{kLauncherPidVariable, lookalikePid}}},
        {"id of the test itself", {{kLauncherPidVariable, std::to_string(::getpid())}}},
        {"no number", {{kLauncherPidVariable, "12abc"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PutOldLauncherInPlace();
        EXPECT_EQ(RunUpdater(c.environment), 0);
        EXPECT_TRUE(LauncherFileIsTheUpdater());
        EXPECT_EQ(lookalike.Wait(0ms), Wait::kTimedOut) << "a program of the same name was ended";
        EndNewLauncher();
    }
}

TEST_F(UpdaterMode, HandingOverLauncherThatDoesNotCloseIsEndedAfterTheTimeOut) {
    ProcessHandle& oldLauncher = StartSleeper(launcher_);
    ProcessHandle& lookalike = StartSleeper(lookalike_);
    EXPECT_EQ(RunUpdater({{kLauncherPidVariable, std::to_string(oldLauncher.Pid())}}), 0);
    ASSERT_EQ(oldLauncher.Wait(0ms), Wait::kExited);
    EXPECT_EQ(oldLauncher.ExitCode(), 128 + SIGKILL);
    EXPECT_TRUE(LauncherFileIsTheUpdater());
    EXPECT_EQ(lookalike.Wait(0ms), Wait::kTimedOut);
}

}  // namespace
}  // namespace launcher::testing
