// The real launcher's start-up and end: the window or the terminal, chosen by
// the display; a second start restoring the first one's window and ending
// quietly; signals and a lost display ending the window cleanly.

#include <signal.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "harness/ToolProcess.h"
#include "support/EnvironmentScope.h"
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

// An installation whose settings file is read-only, so that nothing is
// fetched before the window: the window is up at once, whatever the server does.
class WindowEnding : public ::testing::Test {
protected:
    void SetUp() override {
        KeepChildrenOffProxies();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) environment_.Remove(name);
        environment_.Set("LAUNCHER_NEWS_ENGINE", "off");
        WriteFile(dir_ / "Settings.xml",
                  "<?xml version=\"1.0\" encoding=\"utf-8\"?><VarnelOnline><LauncherSettings/></VarnelOnline>");
        fs::permissions(dir_ / "Settings.xml", fs::perms::owner_read);
    }

    std::vector<std::string> Arguments(const std::string& server) const {
        return {"--update-server", server, "--ping-host", "127.0.0.1", "--program-folder", dir_.path().string()};
    }

    // The folders are made once the launcher listens for signals.
    bool WaitForTheStart(BackgroundProcess& launcher) {
        for (int wait = 0; wait < 400 && launcher.Running(); ++wait) {
            if (fs::exists(dir_ / "game")) return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }

    TempDir dir_;
    EnvironmentScope environment_;
};

// SIGTERM and SIGINT end the window as its close does: the player's choices
// saved, the worker stopped, exit code 0; with a question box open as well
// as with none.
TEST_F(WindowEnding, SignalsEndItWithOrWithoutADialogOpen) {
    environment_.Set("QT_QPA_PLATFORM", "offscreen");
    SilentServer silent;  // the update hangs in its first request: no dialog
    struct Case {
        const char* what;
        std::string server;
        int signal;
    } cases[] = {
        {"update running", silent.url("/"), SIGTERM},
        {"update running", silent.url("/"), SIGINT},
        {"error box open", ClosedPortUrl("/"), SIGTERM},
        {"error box open", ClosedPortUrl("/"), SIGINT},
    };
    for (const Case& c : cases) {
        fs::remove_all(dir_ / "packs");
        fs::remove_all(dir_ / "game");
        BackgroundProcess launcher(LAUNCHER_EXECUTABLE, Arguments(c.server), dir_ / "launcher.log");
        ASSERT_TRUE(WaitForTheStart(launcher)) << c.what << "\n" << ReadFile(dir_ / "launcher.log");
        // Long enough for the failure's box to open, which takes a tick.
        std::this_thread::sleep_for(1500ms);
        EXPECT_EQ(launcher.Stop(c.signal, 20s), 0) << c.what << " " << c.signal << "\n"
                                                   << ReadFile(dir_ / "launcher.log");
        EXPECT_TRUE(fs::exists(dir_ / "packs/SettingsUser.xml")) << c.what;
    }
}

// The display server goes away during an update (a logout, a killed
// virtual display): the launcher saves, stops and ends by itself, and the
// next start takes the instance lock.
TEST_F(WindowEnding, ALostDisplayEndsTheLauncherAndFreesTheLock) {
    if (!fs::exists("/usr/bin/Xvfb")) GTEST_SKIP() << "no Xvfb";
    // -displayfd 1: the display's number is its first line of output.
    BackgroundServer display("/usr/bin/Xvfb", {"-displayfd", "1", "-noreset", "-nolisten", "tcp"}, dir_ / "xvfb.log");
    ASSERT_FALSE(display.firstLine().empty()) << ReadFile(dir_ / "xvfb.log");
    environment_.Set("DISPLAY", ":" + display.firstLine());
    SilentServer silent;
    BackgroundProcess launcher(LAUNCHER_EXECUTABLE, Arguments(silent.url("/")), dir_ / "launcher.log");
    ASSERT_TRUE(WaitForTheStart(launcher)) << ReadFile(dir_ / "launcher.log");
    std::this_thread::sleep_for(1000ms);
    ASSERT_TRUE(launcher.Running()) << ReadFile(dir_ / "launcher.log");

    display.Stop(10000ms);
    bool ended = false;
    for (int wait = 0; wait < 300 && !ended; ++wait) {
        ended = !launcher.Running();
        if (!ended) std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(ended) << ReadFile(dir_ / "launcher.log");
    EXPECT_NE(ReadFile(dir_ / "launcher.log").find("connection to the display broke"), std::string::npos)
        << ReadFile(dir_ / "launcher.log");
    ASSERT_TRUE(fs::exists(dir_ / "packs/SettingsUser.xml"));

    // The next start runs (on the terminal now) instead of handing over. It
    // would go back to the hanging server the saved choices name.
    fs::remove(dir_ / "packs/SettingsUser.xml");
    environment_.Remove("DISPLAY");
    ToolResult next = RunTool(LAUNCHER_EXECUTABLE, Arguments(ClosedPortUrl("/")), 60s);
    EXPECT_EQ(next.exitCode, 1) << next.output;
    EXPECT_EQ(next.output.find("already running"), std::string::npos) << next.output;
}

}  // namespace
}  // namespace launcher::testing
