// --verify end to end: the real launcher, headless, against the real update
// server and a real publication. An installed pack whose bytes were changed
// between the checksum's windows passes a normal run untouched; a verifying
// run fetches it whole and says so; the next verifying run finds all intact.

#include <filesystem>

#include <gtest/gtest.h>

#include "core/patch/archive/LibzipExtraction.h"
#include "core/protocol/SampledAdler32.h"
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
using testing::WriteFile;

// Runs the launcher three times over one installation and judges each run by its exit code, its
// output, the server's log and, for the first two, the bytes of the damaged pack. The runs build
// on each other: the normal one must leave the damage in place for the first verifying one to
// repair, and the last needs that repair. The log is read in slices, so each run answers only for
// its own requests.
class VerifyRunTest : public testing::PublishedGameTest {
protected:
    fs::path Published(const std::string& name) const { return Pack("v2", name); }

    ToolResult RunLauncher(const BackgroundServer& server, bool verify) {
        std::vector<std::string> arguments = testing::HeadlessLoopbackArguments(server.url(), install_);
        if (verify) arguments.push_back("--verify");
        return RunTool(LAUNCHER_EXECUTABLE, arguments, std::chrono::seconds(60));
    }

    // Returns what the log gained since offset `seen` and moves `seen` to its end. With `seen` at
    // 500 and a log of 800 bytes it returns the last 300 and leaves 800. Each call uses up its
    // slice, so a second call straight after it finds only what was logged in between.
    std::string ServerLogSince(std::size_t& seen) const {
        std::string log = ReadFile(dir_ / "server.log");
        std::string since = log.substr(seen);
        seen = log.size();
        return since;
    }
};

TEST_F(VerifyRunTest, RepairsAPackChangedBetweenTheSampledWindows) {
    if (!LAUNCHER_TRUSTS_DEV_KEY) GTEST_SKIP() << "built with a release key: a release signed here is refused";
    // The newest version published alone, and installed with the resources unpacked.
    testing::GameOptions game;
    game.dataMib = 2;
    game.publication.from = "";
    game.publication.smallSamples = true;
    game.installed = "v2";
    ASSERT_NO_FATAL_FAILURE(SetUpPublishedGame(game));
    BackgroundServer& server = *server_;

    std::string damaged = ReadFile(Installed("data"));
    // The first window covers offsets 0 to kSampleFill - 1, so this byte lies 100 past its end.
    // XOR with a nonzero value is sure to change it, and the pack keeps its size.
    damaged[kSampleFill + 100] ^= 0x5A;
    WriteFile(Installed("data"), damaged);
    auto sampled = [](const fs::path& pack) {
        return SampledAdler32(pack, 0, kSampleFill, kSampleVoid, 4096, [](std::uint32_t, bool&) {}).adler;
    };
    // Proves that the damage escapes the sampled checksum; otherwise the normal run below would
    // have a reason to fetch the pack.
    ASSERT_EQ(sampled(Installed("data")), sampled(Published("data")));
    std::size_t seen = 0;

    ToolResult normal = RunLauncher(server, false);
    ASSERT_EQ(normal.exitCode, 0) << normal.output;
    EXPECT_TRUE(ReadFile(Installed("data")) == damaged);
    // This call also moves `seen` past the normal run, so the next slice starts with the verifying
    // one.
    EXPECT_EQ(CountOccurrences(ServerLogSince(seen), "/seed/"), 0u);
    EXPECT_EQ(CountOccurrences(normal.output, "repaired pack"), 0u) << normal.output;

    ToolResult verifying = RunLauncher(server, true);
    ASSERT_EQ(verifying.exitCode, 0) << verifying.output;
    EXPECT_TRUE(ReadFile(Installed("data")) == ReadFile(Published("data")));
    // Kept in a variable because two checks need the same slice.
    const std::string log = ServerLogSince(seen);
    // Status 206 is a partial response: the pack arrives in byte ranges.
    EXPECT_GT(CountOccurrences(log, "GET /seed/data.zip 206"), 0u) << log;
    EXPECT_EQ(CountOccurrences(log, "GET /seed/audio.zip"), 0u) << log;
    EXPECT_EQ(CountOccurrences(verifying.output, "repaired pack data: SHA-256 "), 1u) << verifying.output;
    // With the check above, this shows that data was the only pack repaired.
    EXPECT_EQ(CountOccurrences(verifying.output, "repaired pack"), 1u) << verifying.output;

    ToolResult again = RunLauncher(server, true);
    ASSERT_EQ(again.exitCode, 0) << again.output;
    EXPECT_EQ(CountOccurrences(again.output, "all packs intact"), 1u) << again.output;
    EXPECT_EQ(CountOccurrences(ServerLogSince(seen), "/seed/"), 0u);
    EXPECT_EQ(server.Stop(std::chrono::milliseconds(5000)), 0);
}

}  // namespace
}  // namespace launcher
