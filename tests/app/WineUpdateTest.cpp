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

#include "InstallationFiles.h"
#include "LoopbackRun.h"
#include "RunningPrograms.h"
#include "ToolProcess.h"
#include "core/patch/archive/LibzipExtraction.h"
#include "platform/ExecutableVersion.h"
#include "support/TempDir.h"

namespace launcher {
namespace {

namespace fs = std::filesystem;
using testing::BackgroundServer;
using testing::CountOccurrences;
using testing::FilesBelow;
using testing::kSampleFill;
using testing::kSampleVoid;
using testing::ReadFile;
using testing::RunTool;
using testing::TempDir;
using testing::ToolResult;

const fs::path kWindowsBuild = LAUNCHER_WINDOWS_BUILD_DIR;

fs::path Wine() {
    for (const char* candidate : {"/usr/lib/wine/wine64", "/usr/bin/wine64"}) {
        if (fs::exists(candidate)) return candidate;
    }
    return {};
}

class WineUpdateTest : public ::testing::Test {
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

    fs::path Pack(const std::string& version, const std::string& name) const {
        return game_ / version / "packs" / (name + ".so");
    }
    fs::path Installed(const std::string& name) const { return install_ / "packs" / (name + ".so"); }

    void MakeAndPublishTheGame(const std::string& serverUrl, const std::vector<std::string>& more = {}) {
        ToolResult made = RunTool(DEMO_GAME_EXECUTABLE, {game_.string(), "--data-mib", "3", "--audio-mib", "1"},
                                  std::chrono::seconds(60));
        ASSERT_EQ(made.exitCode, 0) << made.output;
        std::vector<std::string> arguments = {"--old",
                                              (game_ / "v1").string(),
                                              "--new",
                                              (game_ / "v2").string(),
                                              "--out",
                                              pub_.string(),
                                              "--server-url",
                                              serverUrl,
                                              "--adler-fill",
                                              std::to_string(kSampleFill),
                                              "--adler-void",
                                              std::to_string(kSampleVoid),
                                              "--signing-key",
                                              LAUNCHER_DEV_SIGNING_KEY,
                                              "--client",
                                              clientExe_.string(),
                                              "--game-filename",
                                              "Varnel.exe",
                                              "--launcher-filename",
                                              "launcher.exe",
                                              "--updater-filename",
                                              "Update.exe"};
        arguments.insert(arguments.end(), more.begin(), more.end());
        ToolResult published = RunTool(PUBLISH_UPDATE_EXECUTABLE, arguments, std::chrono::seconds(120));
        ASSERT_EQ(published.exitCode, 0) << published.output;
    }

    // Version 1 with its resources unpacked, but without the audio pack, and
    // the launcher in its folder as the Windows archive puts it.
    void InstallVersionOne() {
        fs::create_directories(install_ / "packs");
        fs::copy_file(Pack("v1", "data"), Installed("data"));
        fs::copy_file(Pack("v1", "resources"), Installed("resources"));
        ASSERT_TRUE(ExtractWithLibzip(Pack("v1", "resources"), install_));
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
    TempDir dir_;
    fs::path game_ = dir_ / "game";
    fs::path pub_ = dir_ / "pub";
    fs::path install_ = dir_ / "install";
};

TEST_F(WineUpdateTest, WindowsLauncherUpdatesVersionOneToTwoThenFindsEverythingCurrent) {
    fs::create_directories(pub_);
    BackgroundServer server(UPDATE_SERVER_EXECUTABLE, {"--root", pub_.string(), "--port", "0"}, dir_ / "server.log");
    ASSERT_GT(server.port(), 0) << "first line: " << server.firstLine();
    ASSERT_NO_FATAL_FAILURE(MakeAndPublishTheGame(server.url(), {"--launcher-version", LAUNCHER_PROJECT_VERSION}));
    ASSERT_NO_FATAL_FAILURE(InstallVersionOne());

    ToolResult first = RunLauncher(server);
    ASSERT_EQ(first.exitCode, 0) << first.output << "\nserver log:\n" << ReadFile(dir_ / "server.log");
    for (const char* pack : {"data", "audio", "resources"}) {
        EXPECT_TRUE(ReadFile(Installed(pack)) == ReadFile(Pack("v2", pack))) << pack;
    }
    ASSERT_TRUE(ExtractWithLibzip(Pack("v2", "resources"), dir_ / "expected"));
    EXPECT_TRUE(FilesBelow(install_ / "packs" / "res") == FilesBelow(dir_ / "expected" / "packs" / "res"));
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
    fs::create_directories(pub_);
    BackgroundServer server(UPDATE_SERVER_EXECUTABLE, {"--root", pub_.string(), "--port", "0"}, dir_ / "server.log");
    ASSERT_GT(server.port(), 0) << "first line: " << server.firstLine();
    ASSERT_NO_FATAL_FAILURE(MakeAndPublishTheGame(server.url(), {"--updater", nextLauncherExe_.string()}));
    ASSERT_NO_FATAL_FAILURE(InstallVersionOne());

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
    for (const char* pack : {"data", "audio", "resources"}) {
        EXPECT_TRUE(ReadFile(Installed(pack)) == ReadFile(Pack("v2", pack))) << pack;
    }
    EXPECT_TRUE(ReadFile(install_ / "game" / "Varnel.exe") == ReadFile(clientExe_));
    EXPECT_EQ(server.Stop(std::chrono::milliseconds(5000)), 0);
}

}  // namespace
}  // namespace launcher
