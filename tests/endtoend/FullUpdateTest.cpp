// The whole update, end to end: a demo game published from version 1 to 2,
// an installation of version 1, the real launcher run headless against the
// real update server (both on 127.0.0.1, an ephemeral port). One pack is
// patched through its delta, one is missing and fetched whole, the resources
// pack changes so the unpacked resources are refreshed, and the missing
// client is downloaded and checked against the signed release. A second run then finds
// everything current without any torrent work.

#include <filesystem>
#include <map>

#include <gtest/gtest.h>

#include "core/protocol/SampledAdler32.h"
#include "core/protocol/ServerQuestions.h"
#include "harness/InstallationFiles.h"
#include "harness/LoopbackRun.h"
#include "harness/PublishedGame.h"
#include "harness/ToolProcess.h"
#include "support/TempDir.h"

namespace launcher {
namespace {

namespace fs = std::filesystem;
using testing::BackgroundServer;
using testing::CountOccurrences;
using testing::kSampleFill;
using testing::kSampleVoid;
using testing::ReadFile;
using testing::RunTool;
using testing::ToolResult;

class FullUpdateTest : public testing::PublishedGameTest {
protected:
    ToolResult RunLauncher(const BackgroundServer& server) {
        return RunTool(LAUNCHER_EXECUTABLE, testing::HeadlessLoopbackArguments(server.url(), install_),
                       std::chrono::seconds(60));
    }
};

TEST_F(FullUpdateTest, UpdatesVersionOneToTwoThenFindsEverythingCurrent) {
    if (!LAUNCHER_TRUSTS_DEV_KEY) GTEST_SKIP() << "built with a release key: a release signed here is refused";
    // Version 1 with its resources unpacked, but without the audio pack.
    testing::GameOptions game;
    game.dataMib = 3;
    game.publication.smallSamples = true;
    game.installedPacks = {"data", "resources"};
    ASSERT_NO_FATAL_FAILURE(SetUpPublishedGame(game));
    ASSERT_TRUE(fs::exists(install_ / "packs" / "res" / "sounds" / "old-theme.bin"));
    BackgroundServer& server = *server_;
    auto v1 = SampledAdler32(Pack("v1", "data"), 0, kSampleFill, kSampleVoid, 4096, [](std::uint32_t, bool&) {});
    ASSERT_TRUE(v1.ok);
    const std::string dataDelta = "data." + ChecksumHex(v1.adler);

    ToolResult first = RunLauncher(server);
    ASSERT_EQ(first.exitCode, 0) << first.output << "\nserver log:\n" << ReadFile(dir_ / "server.log");
    ExpectInstalledPacksOf("v2", {"data", "audio", "resources"});
    // The resources were unpacked afresh: version 2's files, and only those.
    ASSERT_NO_FATAL_FAILURE(ExpectUnpackedResourcesOf("v2"));
    EXPECT_FALSE(fs::exists(install_ / "packs" / "res" / "sounds" / "old-theme.bin"));
    EXPECT_TRUE(ReadFile(install_ / "game" / "Varnel") == ReadFile(DEMO_CLIENT_EXECUTABLE));

    // The data pack came as a delta, the audio pack whole (its archive stays
    // for seeding; the delta's files went once the pack was current).
    EXPECT_FALSE(fs::exists(install_ / "temp" / "data.zip"));
    EXPECT_TRUE(fs::exists(install_ / "temp" / "audio.zip"));
    std::string log = ReadFile(dir_ / "server.log");
    EXPECT_GT(CountOccurrences(log, "GET /seed/" + dataDelta + ".zip 206"), 0u) << log;
    EXPECT_GT(CountOccurrences(log, "GET /seed/audio.zip 206"), 0u) << log;
    EXPECT_EQ(CountOccurrences(log, "GET /seed/data.zip"), 0u) << log;

    ToolResult second = RunLauncher(server);
    ASSERT_EQ(second.exitCode, 0) << second.output;
    std::string secondLog = ReadFile(dir_ / "server.log").substr(log.size());
    EXPECT_EQ(CountOccurrences(secondLog, ".torrent"), 0u) << secondLog;
    EXPECT_EQ(CountOccurrences(secondLog, "/seed/"), 0u) << secondLog;
    EXPECT_EQ(CountOccurrences(secondLog, "ACTUAL"), 0u);
    EXPECT_EQ(CountOccurrences(secondLog, "GET /info.php?Pack;"), 3u) << secondLog;
    ExpectInstalledPacksOf("v2", {"data", "audio", "resources"});
    EXPECT_EQ(server.Stop(std::chrono::milliseconds(5000)), 0);
}

}  // namespace
}  // namespace launcher
