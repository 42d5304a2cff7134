// The signed release decides what an installation is brought to, whatever
// the update server's unsigned answers say: a forging proxy cannot freeze
// it, a withheld settings file cannot empty its pack list, and when the
// studio moves its players to another server they follow, and keep going
// after the old one is switched off. The real launcher, publisher and
// update server, all on 127.0.0.1.

#include <filesystem>
#include <iterator>
#include <memory>
#include <utility>

#include <gtest/gtest.h>

#include "ForgingProxy.h"
#include "core/patch/archive/LibzipExtraction.h"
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
using testing::FilesBelow;
using testing::ForgingProxy;
using testing::ReadFile;
using testing::RunTool;
using testing::ToolResult;

constexpr const char* kPacks[] = {"data", "audio", "resources"};

class ReleaseDecidesTest : public testing::PublishedGameTest {
protected:
    void SetUp() override {
        if (!LAUNCHER_TRUSTS_DEV_KEY) GTEST_SKIP() << "built with a release key: a release signed here is refused";
        ASSERT_NO_FATAL_FAILURE(MakeGame(1, 1));
    }

    std::unique_ptr<BackgroundServer> StartServer(const fs::path& root, const std::string& name) {
        auto server = testing::StartUpdateServer(root, dir_ / (name + ".log"));
        EXPECT_GT(server->port(), 0) << "first line: " << server->firstLine();
        return server;
    }

    void Publish(const fs::path& out, const std::string& serverUrl, std::vector<std::string> extra = {}) {
        testing::Publication publication;
        publication.more = std::move(extra);
        PublishedGameTest::Publish(publication, serverUrl, out);
    }

    void InstallVersionOne() { Install("v1", {std::begin(kPacks), std::end(kPacks)}); }

    ToolResult RunLauncher(const std::string& serverUrl) {
        return RunTool(LAUNCHER_EXECUTABLE, testing::HeadlessLoopbackArguments(serverUrl, install_),
                       std::chrono::seconds(90));
    }

    void ExpectVersionTwo() {
        for (const char* pack : kPacks) {
            EXPECT_TRUE(ReadFile(install_ / "packs" / (std::string(pack) + ".so")) ==
                        ReadFile(game_ / "v2/packs" / (std::string(pack) + ".so")))
                << pack;
        }
        EXPECT_TRUE(ReadFile(install_ / "game/Varnel") == ReadFile(DEMO_CLIENT_EXECUTABLE));
    }

    // The packs and what was unpacked from them; the player's settings are
    // written whenever the launcher closes.
    testing::FileMap GameFiles() const {
        testing::FileMap files = FilesBelow(install_ / "packs");
        files.erase("SettingsUser.xml");
        return files;
    }
};

// The proxy passes the fresh signed release through and calls every pack
// and version current: the release lists newer packs and a client, so the
// launcher fetches them all the same, and says what it overruled.
TEST_F(ReleaseDecidesTest, AForgingProxyCannotFreezeTheInstallation) {
    auto server = StartServer(dir_ / "pub", "server");
    ForgingProxy proxy(server->port(), "ACTUAL!", "1");
    ASSERT_NO_FATAL_FAILURE(Publish(dir_ / "pub", proxy.url()));
    ASSERT_NO_FATAL_FAILURE(InstallVersionOne());

    ToolResult run = RunLauncher(proxy.url());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_GT(proxy.forgedAnswers(), 0);
    ExpectVersionTwo();
    EXPECT_NE(run.output.find("the update server's answer to the pack data question (\"ACTUAL!\") contradicts the "
                              "signed release"),
              std::string::npos)
        << run.output;

    // Once current, the same forged answers agree with the release.
    ToolResult again = RunLauncher(proxy.url());
    ASSERT_EQ(again.exitCode, 0) << again.output;
    EXPECT_EQ(CountOccurrences(again.output, "contradicts"), 0u) << again.output;
}

TEST_F(ReleaseDecidesTest, WithheldSettingsFailTheRunOrTheLastVerifiedCopyServes) {
    auto server = StartServer(dir_ / "pub", "server");
    ASSERT_NO_FATAL_FAILURE(Publish(dir_ / "pub", server->url()));
    ASSERT_NO_FATAL_FAILURE(InstallVersionOne());
    const fs::path served = dir_ / "pub/settings/en/settings.xml";
    const std::string settings = ReadFile(served);

    // A fresh installation without the server's settings knows no pack.
    fs::remove(served);
    const auto before = GameFiles();
    ToolResult withheld = RunLauncher(server->url());
    EXPECT_EQ(withheld.exitCode, 1) << withheld.output;
    EXPECT_NE(withheld.output.find("could not be fetched or verified"), std::string::npos) << withheld.output;
    EXPECT_TRUE(GameFiles() == before);
    EXPECT_TRUE(FilesBelow(install_ / "game").empty());

    testing::WriteFile(served, settings);
    ToolResult updated = RunLauncher(server->url());
    ASSERT_EQ(updated.exitCode, 0) << updated.output;
    ExpectVersionTwo();

    // Withheld again: the copy verified on the last run is the file the release
    // lists, and still names the packs.
    fs::remove(served);
    fs::remove(install_ / "packs/audio.so");
    ToolResult fromCopy = RunLauncher(server->url());
    ASSERT_EQ(fromCopy.exitCode, 0) << fromCopy.output;
    EXPECT_NE(fromCopy.output.find("the kept copy is the file the signed release lists"), std::string::npos)
        << fromCopy.output;
    ExpectVersionTwo();
}

TEST_F(ReleaseDecidesTest, PlayersFollowTheStudioToANewServerAndNoReleaseServesAnother) {
    auto serverA = StartServer(dir_ / "a", "a");
    auto serverB = StartServer(dir_ / "b", "b");
    ASSERT_NO_FATAL_FAILURE(Publish(dir_ / "a", serverA->url()));
    ASSERT_NO_FATAL_FAILURE(InstallVersionOne());
    ToolResult onA = RunLauncher(serverA->url());
    ASSERT_EQ(onA.exitCode, 0) << onA.output;
    EXPECT_NE(ReadFile(install_ / "packs/SettingsUser.xml").find(serverA->url()), std::string::npos);
    ASSERT_NO_FATAL_FAILURE(Publish(dir_ / "b", serverB->url()));

    // B's release served by A is B's, not A's: refused, nothing changes.
    for (const char* name : {"release.xml", "release.xml.sig"}) {
        fs::copy_file(dir_ / "a" / name, dir_ / (std::string("a-") + name));
        fs::copy_file(dir_ / "b" / name, dir_ / "a" / name, fs::copy_options::overwrite_existing);
    }
    InstallPack("v1", "data");
    const auto before = GameFiles();
    ToolResult crossed = RunLauncher(serverA->url());
    EXPECT_EQ(crossed.exitCode, 1) << crossed.output;
    EXPECT_NE(crossed.output.find("fetched from " + serverA->url() + " was published for " + serverB->url()),
              std::string::npos)
        << crossed.output;
    EXPECT_TRUE(GameFiles() == before);
    for (const char* name : {"release.xml", "release.xml.sig"}) {
        fs::copy_file(dir_ / (std::string("a-") + name), dir_ / "a" / name, fs::copy_options::overwrite_existing);
    }

    // The studio sends A's players to B: the saved A gives way.
    ASSERT_NO_FATAL_FAILURE(Publish(dir_ / "a", serverA->url(), {"--append", "--update-url", serverB->url()}));
    const std::string bLogBefore = ReadFile(dir_ / "b.log");
    ToolResult moved = RunLauncher(serverA->url());
    ASSERT_EQ(moved.exitCode, 0) << moved.output;
    ExpectVersionTwo();
    EXPECT_NE(moved.output.find("the update server " + serverA->url() + " is no longer listed"), std::string::npos)
        << moved.output;
    EXPECT_GT(CountOccurrences(ReadFile(dir_ / "b.log").substr(bLogBefore.size()), "GET /info.php?Pack;"), 0u);
    EXPECT_NE(ReadFile(install_ / "packs/SettingsUser.xml").find(serverB->url()), std::string::npos);

    // A is switched off: the last verified settings still send the launcher to B.
    EXPECT_EQ(serverA->Stop(std::chrono::milliseconds(5000)), 0);
    InstallPack("v1", "data");
    ToolResult retired = RunLauncher(serverA->url());
    ASSERT_EQ(retired.exitCode, 0) << retired.output;
    ExpectVersionTwo();
}

}  // namespace
}  // namespace launcher
