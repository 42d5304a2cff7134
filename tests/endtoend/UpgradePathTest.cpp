// A studio moves its publication to a newer release format and a new
// signing key. An installation whose launcher reads only the old format and
// trusts only the old key updates itself through the release the publisher
// keeps for it (release-v1.xml), the launcher it brings reads the new
// release and updates the game, and from then on a release signed only by
// the revoked old key is refused. The real launchers, publisher and update
// server, on 127.0.0.1.

#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "core/patch/archive/LibzipExtraction.h"
#include "core/release/ReleaseManifest.h"
#include "core/release/SignatureVerifier.h"
#include "harness/InstallationFiles.h"
#include "harness/LoopbackRun.h"
#include "harness/PublishedGame.h"
#include "harness/RunningPrograms.h"
#include "harness/ToolProcess.h"
#include "platform/Processes.h"
#include "support/TempDir.h"

namespace launcher {
namespace {

namespace fs = std::filesystem;
using testing::FilesBelow;
using testing::ReadFile;
using testing::RunTool;
using testing::ToolResult;
using testing::WriteFile;

class UpgradePathTest : public testing::PublishedGameTest {
protected:
    void SetUp() override {
        if (!LAUNCHER_TRUSTS_DEV_KEY) GTEST_SKIP() << "built with a release key: a release signed here is refused";
        testing::GameOptions game;
        game.publication.launcherVersion = false;
        game.publication.more = {"--updater", LAUNCHER_NEXT_FORMAT_EXECUTABLE};
        ASSERT_NO_FATAL_FAILURE(SetUpPublishedGame(game));
        fs::copy_file(LAUNCHER_EXECUTABLE, launcher_);
    }

    // The publication as it stands becomes the release kept for format 1;
    // the main release moves to format 2, signed with the new key alone,
    // revoking the old one.
    void MoveToTheNewFormatAndKey() {
        fs::copy_file(pub_ / "release.xml", pub_ / "release-v1.xml");
        fs::copy_file(pub_ / "release.xml.sig", pub_ / "release-v1.xml.sig");
        ReleaseManifest release = ParseReleaseManifest(ReadFile(pub_ / "release.xml"));
        release.format = {2, 0};
        release.sequence += 1;
        release.revokedKeys = {PublicKeyOfPrivateKey(LAUNCHER_DEV_SIGNING_KEY)};
        SignAndServe(release, LAUNCHER_NEXT_SIGNING_KEY);
    }

    void SignAndServe(const ReleaseManifest& release, const fs::path& key) {
        const std::string text = FormatReleaseManifest(release);
        WriteFile(pub_ / "release.xml.sig", SignBytes(text, key));
        WriteFile(pub_ / "release.xml", text);
    }

    ToolResult RunInstalledLauncher() {
        return RunTool(launcher_, testing::HeadlessLoopbackArguments(server_->url(), install_),
                       std::chrono::seconds(90));
    }

    fs::path launcher_ = install_ / "launcher";
};

TEST_F(UpgradePathTest, TheOldLauncherCrossesToTheNewFormatAndKey) {
    ASSERT_NO_FATAL_FAILURE(MoveToTheNewFormatAndKey());

    // Not through RunTool: the updater and the launcher it starts keep its output open.
    std::optional<int> oldRun =
        platform::RunProgram(launcher_, testing::HeadlessLoopbackArguments(server_->url(), install_), install_);
    ASSERT_EQ(oldRun, 3);
    // The updater puts the new build in place and starts it (on the built-in
    // endpoints, which answer nothing here); both end.
    for (const fs::path& program : {launcher_, install_ / "Update"}) {
        ASSERT_TRUE(testing::WaitUntilNoneRuns(program, std::chrono::seconds(60))) << program;
    }
    ASSERT_TRUE(ReadFile(launcher_) == ReadFile(LAUNCHER_NEXT_FORMAT_EXECUTABLE));

    ToolResult newRun = RunInstalledLauncher();
    ASSERT_EQ(newRun.exitCode, 0) << newRun.output;
    for (const char* pack : {"data", "audio", "resources"}) {
        EXPECT_TRUE(ReadFile(install_ / "packs" / (std::string(pack) + ".so")) ==
                    ReadFile(game_ / "v2/packs" / (std::string(pack) + ".so")))
            << pack;
    }

    // The old key, revoked, signs for nobody any more.
    ReleaseManifest release = ParseReleaseManifest(ReadFile(pub_ / "release.xml"), 2);
    release.sequence += 1;
    release.revokedKeys.clear();
    SignAndServe(release, LAUNCHER_DEV_SIGNING_KEY);
    auto before = FilesBelow(install_ / "packs");
    before.erase("SettingsUser.xml");
    ToolResult refused = RunInstalledLauncher();
    EXPECT_EQ(refused.exitCode, 1) << refused.output;
    EXPECT_NE(refused.output.find("is not signed with this launcher's key"), std::string::npos) << refused.output;
    auto after = FilesBelow(install_ / "packs");
    after.erase("SettingsUser.xml");
    EXPECT_TRUE(after == before);
}

}  // namespace
}  // namespace launcher
