// The Windows launcher, end to end, as a player's machine runs it: the
// cross-built launcher.exe under Wine brings an installation of the demo
// game's version 1 to version 2 from the native update server on 127.0.0.1
// (a patch and a whole pack through torrents with the server as web seed,
// the resources unpacked afresh, the Windows client downloaded and checked
// against the signed release), then finds everything current; an older
// launcher.exe first replaces itself through the released updater. Wine's
// sockets are the host's, so nothing leaves the machine.

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "harness/InstallationFiles.h"
#include "harness/LoopbackRun.h"
#include "harness/PublishedGame.h"
#include "harness/RunningPrograms.h"
#include "harness/ToolProcess.h"
#include "platform/ExecutableVersion.h"
#include "support/TempDir.h"

namespace launcher {
namespace {

namespace fs = std::filesystem;
using testing::BackgroundServer;
using testing::CountOccurrences;
using testing::ReadFile;
using testing::RunTool;
using testing::ToolResult;

const fs::path kWindowsBuild = LAUNCHER_WINDOWS_BUILD_DIR;

fs::path Wine() {
    for (const char* candidate : {"/usr/lib/wine/wine64", "/usr/bin/wine64"}) {
        if (fs::exists(candidate)) return candidate;
    }
    return {};
}

class WineUpdateTest : public testing::PublishedGameTest {
protected:
    void SetUp() override {
        if (!LAUNCHER_TRUSTS_DEV_KEY) GTEST_SKIP() << "built with a release key: a release signed here is refused";
        if (kWindowsBuild.empty() || !fs::exists(launcherExe_) || Wine().empty()) {
            GTEST_SKIP() << "no Windows build (scripts/windows/build.sh) or no wine64";
        }
        // The prefix of the Wine session the test runs in
        // (tests/windows/wine-session.sh); no display, no Mono or Gecko to fetch.
        ::setenv("WINEPREFIX", (kWindowsBuild / "wine-prefix").c_str(), 1);
        ::setenv("WINEDEBUG", "-all", 1);
        ::setenv("WINEDLLOVERRIDES", "mscoree,mshtml=;winemenubuilder.exe=d", 1);
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
    }

    // The game published for Windows players, `launcher` naming the
    // launcher's version or updater; version 1 installed with its resources
    // unpacked, but without the audio pack, and the launcher in its folder as
    // the Windows archive puts it.
    void SetUpWindowsGame(const std::vector<std::string>& launcher) {
        testing::GameOptions game;
        game.dataMib = 3;
        game.publication.smallSamples = true;
        game.publication.launcherVersion = false;
        game.publication.client = clientExe_;
        game.publication.more = {"--game-filename", "Varnel.exe",         "--launcher-filename",
                                 "launcher.exe",    "--updater-filename", "Update.exe"};
        game.publication.more.insert(game.publication.more.end(), launcher.begin(), launcher.end());
        game.installedPacks = {"data", "resources"};
        ASSERT_NO_FATAL_FAILURE(SetUpPublishedGame(game));
        fs::copy_file(launcherExe_, install_ / "launcher.exe");
    }

    ToolResult RunLauncher(const BackgroundServer& server) {
        std::vector<std::string> arguments = {(install_ / "launcher.exe").string()};
        for (const std::string& argument : testing::HeadlessLoopbackArguments(server.url(), install_)) {
            arguments.push_back(argument);
        }
        return RunTool(Wine(), arguments, std::chrono::seconds(300));
    }

    fs::path launcherExe_ = kWindowsBuild / "src/app/launcher/launcher.exe";
    fs::path clientExe_ = kWindowsBuild / "tools/demo/demo-client.exe";
    fs::path nextLauncherExe_ = kWindowsBuild / "tests/launcher-next.exe";
};

TEST_F(WineUpdateTest, WindowsLauncherUpdatesVersionOneToTwoThenFindsEverythingCurrent) {
    ASSERT_NO_FATAL_FAILURE(SetUpWindowsGame({"--launcher-version", LAUNCHER_PROJECT_VERSION}));
    BackgroundServer& server = *server_;

    ToolResult first = RunLauncher(server);
    ASSERT_EQ(first.exitCode, 0) << first.output << "\nserver log:\n" << ReadFile(dir_ / "server.log");
    ExpectInstalledPacksOf("v2", {"data", "audio", "resources"});
    ASSERT_NO_FATAL_FAILURE(ExpectUnpackedResourcesOf("v2"));
    EXPECT_TRUE(ReadFile(install_ / "game" / "Varnel.exe") == ReadFile(clientExe_));
    EXPECT_EQ(platform::ReadExecutableVersion(install_ / "game" / "Varnel.exe").ToString(),
              std::string(LAUNCHER_PROJECT_VERSION));
    std::string log = ReadFile(dir_ / "server.log");
    EXPECT_GT(CountOccurrences(log, "GET /seed/audio.zip 206"), 0u) << log;
    EXPECT_EQ(CountOccurrences(log, "GET /seed/data.zip"), 0u) << log;

    ToolResult second = RunLauncher(server);
    ASSERT_EQ(second.exitCode, 0) << second.output;
    std::string secondLog = ReadFile(dir_ / "server.log").substr(log.size());
    EXPECT_EQ(CountOccurrences(secondLog, "/seed/"), 0u) << secondLog;
    EXPECT_EQ(server.Stop(std::chrono::milliseconds(5000)), 0);
}

// The held-out run of a player's machine: an old launcher.exe meets a
// release with a newer launcher. It starts the released updater and ends
// (exit code 3); the updater waits for it, puts itself in its place and
// starts it; the new launcher.exe then brings the game to version 2.
TEST_F(WineUpdateTest, OldLauncherReplacesItselfThroughTheUpdaterThenUpdatesTheGame) {
    ASSERT_NO_FATAL_FAILURE(SetUpWindowsGame({"--updater", nextLauncherExe_.string()}));
    BackgroundServer& server = *server_;

    ToolResult old = RunLauncher(server);
    ASSERT_EQ(old.exitCode, 3) << old.output << "\nserver log:\n" << ReadFile(dir_ / "server.log");
    // The restarted launcher has no command line and looks for the built-in
    // server; whatever it finds, it ends.
    ASSERT_TRUE(testing::WaitUntilNoWindowsProgramRunsFrom(install_, std::chrono::seconds(180)));
    EXPECT_TRUE(ReadFile(install_ / "launcher.exe") == ReadFile(nextLauncherExe_));
    EXPECT_EQ(platform::ReadExecutableVersion(install_ / "launcher.exe").ToString(),
              platform::ReadExecutableVersion(nextLauncherExe_).ToString());

    ToolResult updated = RunLauncher(server);
    ASSERT_EQ(updated.exitCode, 0) << updated.output << "\nserver log:\n" << ReadFile(dir_ / "server.log");
    ExpectInstalledPacksOf("v2", {"data", "audio", "resources"});
    EXPECT_TRUE(ReadFile(install_ / "game" / "Varnel.exe") == ReadFile(clientExe_));
    EXPECT_EQ(server.Stop(std::chrono::milliseconds(5000)), 0);
}

}  // namespace
}  // namespace launcher
