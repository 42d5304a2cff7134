// The real launcher against a publication whose release has been tampered
// with on the way: settings that would move the player elsewhere, a release
// signed with another key, an older release replayed, and an expired one.
// None of them changes anything in the installation.

#include <filesystem>
#include <map>

#include <gtest/gtest.h>

#include "core/patch/archive/LibzipExtraction.h"
#include "core/release/ReleaseManifest.h"
#include "core/release/ReleaseTrust.h"
#include "core/release/Sha256.h"
#include "core/release/SignatureVerifier.h"
#include "harness/LoopbackRun.h"
#include "harness/PublishedGame.h"
#include "harness/ToolProcess.h"
#include "support/RandomBytes.h"
#include "support/TempDir.h"

namespace launcher {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::RunTool;
using testing::ToolResult;
using testing::WriteFile;

// Every file of the installation that an update may write, with its bytes.
std::map<std::string, std::string> InstalledFiles(const fs::path& install) {
    std::map<std::string, std::string> files;
    for (const char* folder : {"packs", "game", "temp"}) {
        if (!fs::exists(install / folder)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(install / folder)) {
            std::string name = fs::relative(entry.path(), install).string();
            // The player's choices are written whenever the launcher closes.
            if (entry.is_regular_file() && name != "packs/SettingsUser.xml") files[name] = ReadFile(entry.path());
        }
    }
    return files;
}

class SignedReleaseTest : public testing::PublishedGameTest {
protected:
    void SetUp() override {
        if (!LAUNCHER_TRUSTS_DEV_KEY) GTEST_SKIP() << "built with a release key: a release signed here is refused";
        ASSERT_NO_FATAL_FAILURE(SetUpPublishedGame({}));
    }

    ToolResult RunLauncher() {
        return RunTool(LAUNCHER_EXECUTABLE, testing::HeadlessLoopbackArguments(server_->url(), install_),
                       std::chrono::seconds(60));
    }

    // A fresh Ed25519 key at `pem`, readable by its owner alone.
    static void MakeKey(const fs::path& pem) {
        ASSERT_EQ(RunTool("/usr/bin/openssl", {"genpkey", "-algorithm", "ed25519", "-out", pem.string()},
                          std::chrono::seconds(30))
                      .exitCode,
                  0);
        fs::permissions(pem, fs::perms::owner_read | fs::perms::owner_write);
    }

    void Resign(const fs::path& key, std::vector<std::string> more = {}) {
        std::vector<std::string> arguments = {"resign", "--out", pub_.string(), "--signing-key", key.string()};
        arguments.insert(arguments.end(), more.begin(), more.end());
        ToolResult resigned = RunTool(PUBLISH_UPDATE_EXECUTABLE, arguments, std::chrono::seconds(30));
        ASSERT_EQ(resigned.exitCode, 0) << resigned.output;
    }

    // The launcher refuses the release for `reason` and leaves the installation as it was.
    void ExpectRefusedWithNothingChanged(const std::string& reason) {
        const auto before = InstalledFiles(install_);
        ToolResult run = RunLauncher();
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_NE(run.output.find(reason), std::string::npos) << run.output;
        EXPECT_TRUE(InstalledFiles(install_) == before);
    }
};

TEST_F(SignedReleaseTest, TamperedSettingsAreNotTakenAndMoveNobody) {
    const fs::path settings = pub_ / "settings/en/settings.xml";
    std::string text = ReadFile(settings);
    const std::string evil = "http://127.0.0.1:1/elsewhere/";
    for (auto at = text.find(server_->url()); at != std::string::npos; at = text.find(server_->url(), at)) {
        text.replace(at, server_->url().size(), evil);
    }
    WriteFile(settings, text);

    ToolResult run = RunLauncher();
    EXPECT_NE(run.output.find("Settings.xml not taken from the server"), std::string::npos) << run.output;
    EXPECT_FALSE(fs::exists(install_ / "Settings.xml"));
    EXPECT_EQ(ReadFile(install_ / "packs/SettingsUser.xml").find("elsewhere"), std::string::npos);
    // The second run still asks the real server only.
    RunLauncher();
    EXPECT_EQ(ReadFile(install_ / "packs/SettingsUser.xml").find("elsewhere"), std::string::npos);
}

TEST_F(SignedReleaseTest, AnotherKeyAnExpiredReleaseAndAReplayedOneChangeNothing) {
    const std::string original = ReadFile(pub_ / "release.xml");
    const std::string originalSignature = ReadFile(pub_ / "release.xml.sig");

    ASSERT_NO_FATAL_FAILURE(MakeKey(dir_ / "other.pem"));
    // The publisher signs only what the key signed before, so the other key signs here.
    WriteFile(pub_ / "release.xml.sig", SignBytes(original, dir_ / "other.pem"));
    ExpectRefusedWithNothingChanged("is not signed with this launcher's key");

    ReleaseManifest expired = ParseReleaseManifest(original);
    expired.sequence += 10;
    expired.expires = 1700000000;  // 2023
    const std::string expiredText = FormatReleaseManifest(expired);
    WriteFile(pub_ / "release.xml.sig", SignBytes(expiredText, LAUNCHER_DEV_SIGNING_KEY));
    WriteFile(pub_ / "release.xml", expiredText);
    ExpectRefusedWithNothingChanged("expired on 2023-11-14T22:13:20Z");

    // A newer release is installed; the older one, replayed, is refused.
    Resign(LAUNCHER_DEV_SIGNING_KEY);
    ToolResult updated = RunLauncher();
    ASSERT_EQ(updated.exitCode, 0) << updated.output;
    EXPECT_TRUE(ReadFile(install_ / "packs/data.so") == ReadFile(game_ / "v2/packs/data.so"));
    WriteFile(pub_ / "release.xml.sig", originalSignature);
    WriteFile(pub_ / "release.xml", original);
    ExpectRefusedWithNothingChanged("than one already installed");
}

// A later minor format adds what this launcher does not know: it skips it,
// signed as it is, and updates from what it knows.
TEST_F(SignedReleaseTest, WhatALaterFormatAddsIsSkippedAndTheUpdateGoesOn) {
    std::string text = ReadFile(pub_ / "release.xml");
    text.replace(text.find("format=\"1.0\""), 12, "format=\"1.9\" mirrors=\"eu\"");
    text.replace(text.find("</Release>"), 10,
                 "  <Mirror url=\"https://mirror.example.com/\"><Region name=\"eu\"/></Mirror>\n"
                 "  <File role=\"hook\" path=\"patch/hook\" size=\"1\" sha256=\"" +
                     std::string(64, 'a') + "\" priority=\"1\"/>\n</Release>");
    WriteFile(pub_ / "release.xml.sig", SignBytes(text, LAUNCHER_DEV_SIGNING_KEY));
    WriteFile(pub_ / "release.xml", text);
    ToolResult run = RunLauncher();
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(ReadFile(install_ / "packs/data.so") == ReadFile(game_ / "v2/packs/data.so"));
}

// The studio moves to a new key as docs/deploying.md tells: the launcher,
// built with the old key only, follows each step, and once the old key is
// revoked a release signed with it alone is refused.
TEST_F(SignedReleaseTest, AKeyRotationReachesTheLauncherAndTheRevokedKeyStaysOut) {
    const fs::path newKey = dir_ / "new.pem";
    ASSERT_NO_FATAL_FAILURE(MakeKey(newKey));
    const std::string newPublic = PublicKeyOfPrivateKey(newKey);
    const std::string oldPublic = PublicKeyOfPrivateKey(LAUNCHER_DEV_SIGNING_KEY);

    Resign(LAUNCHER_DEV_SIGNING_KEY, {"--successor-key", newPublic});  // announced
    ToolResult announced = RunLauncher();
    ASSERT_EQ(announced.exitCode, 0) << announced.output;
    Resign(LAUNCHER_DEV_SIGNING_KEY, {"--signing-key", newKey.string()});  // both sign meanwhile
    EXPECT_EQ(ReadFile(pub_ / "release.xml.sig").size(), 128u);
    Resign(newKey, {"--revoke-key", oldPublic});  // switched
    ToolResult switched = RunLauncher();
    ASSERT_EQ(switched.exitCode, 0) << switched.output;
    EXPECT_TRUE(ReadFile(install_ / "packs/data.so") == ReadFile(game_ / "v2/packs/data.so"));
    EXPECT_EQ(ReadFile(install_ / "TrustedKeys.txt"), "successor " + newPublic + "\nrevoked " + oldPublic +
                                                          "\nvoucher " + newPublic + " " + oldPublic + "\n");

    // The old key, built into this launcher, no longer signs for it.
    ReleaseManifest release = ParseReleaseManifest(ReadFile(pub_ / "release.xml"));
    release.sequence += 1;
    release.revokedKeys.clear();
    const std::string text = FormatReleaseManifest(release);
    WriteFile(pub_ / "release.xml.sig", SignBytes(text, LAUNCHER_DEV_SIGNING_KEY));
    WriteFile(pub_ / "release.xml", text);
    ExpectRefusedWithNothingChanged("is not signed with this launcher's key");
}

// Whoever stole the key serves the launcher, on the way, the current release
// signed again with its sequence thrown 300 days forward. The studio then
// rotates as docs/deploying.md says for a stolen key: the announcement and
// the release signed with both keys are refused for the thief's floor but
// teach the launcher the new key, and the revocation signed with the new key
// alone lifts the floor: the launcher updates again.
TEST_F(SignedReleaseTest, TheRotationReachesALauncherThatMetAThiefsReleaseFirst) {
    const std::string studiosRelease = ReadFile(pub_ / "release.xml");
    const std::string studiosSignature = ReadFile(pub_ / "release.xml.sig");
    ReleaseManifest thrown = ParseReleaseManifest(studiosRelease);
    thrown.sequence += 300 * 86400;
    const std::string thief = FormatReleaseManifest(thrown);
    WriteFile(pub_ / "release.xml.sig", SignBytes(thief, LAUNCHER_DEV_SIGNING_KEY));
    WriteFile(pub_ / "release.xml", thief);
    ToolResult met = RunLauncher();
    ASSERT_EQ(met.exitCode, 0) << met.output;
    WriteFile(pub_ / "release.xml.sig", studiosSignature);
    WriteFile(pub_ / "release.xml", studiosRelease);

    const fs::path newKey = dir_ / "new.pem";
    ASSERT_NO_FATAL_FAILURE(MakeKey(newKey));
    const std::string oldPublic = PublicKeyOfPrivateKey(LAUNCHER_DEV_SIGNING_KEY);
    Resign(LAUNCHER_DEV_SIGNING_KEY, {"--successor-key", PublicKeyOfPrivateKey(newKey)});
    ExpectRefusedWithNothingChanged("than one already installed");
    Resign(LAUNCHER_DEV_SIGNING_KEY, {"--signing-key", newKey.string()});
    ExpectRefusedWithNothingChanged("than one already installed");
    Resign(newKey, {"--revoke-key", oldPublic});
    ToolResult recovered = RunLauncher();
    EXPECT_EQ(recovered.exitCode, 0) << recovered.output;
    EXPECT_EQ(ReadFile(install_ / kReleaseSequenceFileName).find(oldPublic), std::string::npos);
}

// Every file without a version reads as 0.0.0.0: a release that lists an
// executable so would vouch for any of them, a script in place of the client.
TEST_F(SignedReleaseTest, AnExecutableListedAsVersionZeroIsRefused) {
    ReleaseManifest release = ParseReleaseManifest(ReadFile(pub_ / "release.xml"));
    const std::string script = "#!/bin/sh\necho owned\n";
    WriteFile(pub_ / "patch/Varnel", script);
    for (ReleaseFile& file : release.files) {
        if (file.role != ReleaseRole::kClient) continue;
        file.size = script.size();
        file.sha256 = Sha256Hex(script);
        file.version = platform::FileVersion{};
    }
    release.sequence += 1;
    const std::string text = FormatReleaseManifest(release);
    WriteFile(pub_ / "release.xml.sig", SignBytes(text, LAUNCHER_DEV_SIGNING_KEY));
    WriteFile(pub_ / "release.xml", text);
    ExpectRefusedWithNothingChanged("is listed with the version 0.0.0.0");
    EXPECT_FALSE(fs::exists(install_ / "game/Varnel"));
}

// A newer publication adds a pack that only its settings name; whoever sits
// on the way passes the release through and holds the settings file back.
// The kept settings must not stand in for the newer ones: the run fails
// instead of ending "ready" without the new pack.
TEST_F(SignedReleaseTest, KeptSettingsDoNotStandInForTheNewerOnesTheReleaseLists) {
    ToolResult first = RunLauncher();
    ASSERT_EQ(first.exitCode, 0) << first.output;
    ASSERT_TRUE(fs::exists(install_ / "Settings.xml"));

    fs::copy(game_ / "v2", game_ / "v3", fs::copy_options::recursive);
    WriteFile(game_ / "v3/packs/extra.so", testing::RandomBytes(100000, 7));
    testing::Publication third;
    third.from = "v2";
    third.to = "v3";
    third.more = {"--append"};
    ToolResult published = PublishDemoGame(game_, third, server_->url(), pub_, std::chrono::seconds(120));
    ASSERT_EQ(published.exitCode, 0) << published.output;
    for (const auto& language : fs::directory_iterator(pub_ / "settings")) {
        const std::string code = language.path().filename().string();
        fs::remove(pub_ / "settings" / code / "settings.xml");
        fs::remove(pub_ / code / "settings.xml");
    }

    ToolResult run = RunLauncher();
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("could not be fetched or verified"), std::string::npos) << run.output;
    EXPECT_FALSE(fs::exists(Installed("extra")));
}

}  // namespace
}  // namespace launcher
