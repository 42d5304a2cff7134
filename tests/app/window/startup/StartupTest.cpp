// The real launcher's start-up: the window or the terminal, chosen by the
// display; a second start restoring the first one's window and ending
// quietly.

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "EnvironmentScope.h"
#include "ToolProcess.h"
#include "support/TempDir.h"
#include "support/TestHttpServer.h"

namespace launcher::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class LauncherStartup : public ::testing::Test {
protected:
    void SetUp() override {
        KeepChildrenOffProxies();
        // Nothing answers there: the update fails at once, which is all these tests need.
        arguments_ = {"--update-server",  ClosedPortUrl("/"),   "--ping-host", "127.0.0.1",
                      "--program-folder", dir_.path().string(), "--on-error",  "exit"};
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) environment_.Remove(name);
    }

    std::vector<std::string> With(std::vector<std::string> more) const {
        more.insert(more.begin(), arguments_.begin(), arguments_.end());
        return more;
    }

    TempDir dir_;
    EnvironmentScope environment_;
    std::vector<std::string> arguments_;
};

TEST_F(LauncherStartup, WithoutADisplayItRunsOnTheTerminal) {
    for (const char* display : {"", ":4242"}) {  // none, and one where no server listens
        if (*display) environment_.Set("DISPLAY", display);
        ToolResult run = RunTool(LAUNCHER_EXECUTABLE, arguments_, 60s);
        EXPECT_EQ(run.exitCode, 1) << display << "\n" << run.output;
        // The failed state's status line, whichever the reachability probe chose.
        EXPECT_TRUE(run.output.find("An error occurred during the update!") != std::string::npos ||
                    run.output.find("Update server currently unavailable") != std::string::npos)
            << run.output;
    }
}

TEST_F(LauncherStartup, ScreenshotNeedsTheWindow) {
    ToolResult run = RunTool(LAUNCHER_EXECUTABLE, With({"--headless", "--screenshot", (dir_ / "x.png").string()}), 30s);
    EXPECT_EQ(run.exitCode, 64) << run.output;
    EXPECT_FALSE(fs::exists(dir_ / "x.png"));
}

TEST_F(LauncherStartup, SecondStartRestoresTheFirstWindowAndEndsQuietly) {
    environment_.Set("QT_QPA_PLATFORM", "offscreen");
    const fs::path firstLog = dir_ / "first.log";
    BackgroundProcess first(LAUNCHER_EXECUTABLE, arguments_, firstLog);
    // It holds the instance lock once it has gone on to the settings.
    for (int wait = 0; wait < 200 && ReadFile(firstLog).find("Settings.xml") == std::string::npos; ++wait) {
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_NE(ReadFile(firstLog).find("Settings.xml"), std::string::npos) << ReadFile(firstLog);
    // The first one listens once its window is up; the second waits for that.
    ToolResult second = RunTool(LAUNCHER_EXECUTABLE, arguments_, 30s);
    EXPECT_EQ(second.exitCode, 0) << second.output;
    EXPECT_EQ(second.output, "");
    constexpr char kRestored[] = "another start asked for the window";
    bool restored = false;
    for (int wait = 0; wait < 100 && !restored; ++wait) {
        restored = ReadFile(firstLog).find(kRestored) != std::string::npos;
        if (!restored) std::this_thread::sleep_for(50ms);
    }
    EXPECT_TRUE(restored) << ReadFile(firstLog);
    EXPECT_TRUE(first.Running()) << ReadFile(firstLog);
    first.Kill();
}

}  // namespace
}  // namespace launcher::testing
