// Whoever can write the publication folder but holds no key rewrites a kept
// file in place just after the publisher has read it once (a library loaded
// into the real publish-update makes the write at that exact point): the
// publisher signs what it checked, never the rewrite, and the real launcher
// sees nothing of it.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/release/ReleaseManifest.h"
#include "core/release/Sha256.h"
#include "core/release/TrustedKeys.h"
#include "harness/LoopbackRun.h"
#include "harness/PublishedGame.h"
#include "harness/ToolProcess.h"
#include "support/TempDir.h"

namespace launcher {
namespace {

namespace fs = std::filesystem;
using testing::Publication;
using testing::ReadFile;
using testing::RunTool;
using testing::ToolResult;
using testing::WriteFile;

const std::string kAttackerKey = "MCowBQYDK2VwAyEAt5XnPh50tNbBof8yGqQZUk346wPgXfQ4r9Jh3X8N6cI=";

// The trap's settings for the publisher started while this lives.
class FolderWriter {
public:
    FolderWriter(const std::string& name, int open, const fs::path& target, const fs::path& source) {
        Set("LD_PRELOAD", FOLDER_WRITER_TRAP);
        Set("LAUNCHER_TRAP_NAME", name);
        Set("LAUNCHER_TRAP_OPEN", std::to_string(open));
        Set("LAUNCHER_TRAP_TARGET", target.string());
        Set("LAUNCHER_TRAP_SOURCE", source.string());
    }
    ~FolderWriter() {
        for (const std::string& name : set_) ::unsetenv(name.c_str());
    }
    FolderWriter(const FolderWriter&) = delete;
    FolderWriter& operator=(const FolderWriter&) = delete;

private:
    void Set(const std::string& name, const std::string& value) {
        ::setenv(name.c_str(), value.c_str(), 1);
        set_.push_back(name);
    }
    std::vector<std::string> set_;
};

ReleaseManifest LiveRelease(const fs::path& publication) {
    return ParseReleaseManifest(ReadFile(publication / "release.xml"));
}

class PublisherRaceTest : public testing::PublishedGameTest {
protected:
    void SetUpWith(const Publication& publication) {
        if (!LAUNCHER_TRUSTS_DEV_KEY) GTEST_SKIP() << "built with a release key: a release signed here is refused";
        testing::GameOptions options;
        options.publication = publication;
        ASSERT_NO_FATAL_FAILURE(SetUpPublishedGame(options));
    }

    // The trap's write happened: the race was run, whatever its outcome.
    static void ExpectWritten(const ToolResult& run, const fs::path& target) {
        EXPECT_NE(run.output.find("trap: wrote " + target.string()), std::string::npos) << run.output;
    }

    ToolResult Append(const Publication& publication) {
        Publication appended = publication;
        appended.more.push_back("--append");
        return PublishDemoGame(game_, appended, server_->url(), pub_, std::chrono::seconds(120));
    }

    ToolResult Resign() {
        return RunTool(PUBLISH_UPDATE_EXECUTABLE,
                       {"resign", "--out", pub_.string(), "--signing-key", LAUNCHER_DEV_SIGNING_KEY},
                       std::chrono::seconds(60));
    }

    ToolResult RunLauncher() {
        return RunTool(LAUNCHER_EXECUTABLE, testing::HeadlessLoopbackArguments(server_->url(), install_),
                       std::chrono::seconds(120));
    }

    // The live release.xml with `edit` made to its text, in a file of its own.
    fs::path EditedRelease(const std::function<void(std::string&)>& edit) const {
        std::string text = ReadFile(pub_ / "release.xml");
        edit(text);
        const fs::path edited = dir_ / "edited-release.xml";
        WriteFile(edited, text);
        return edited;
    }
};

// The kept updater is swapped for another program after the check: the
// release still lists, and the publication still holds, the studio's own.
TEST_F(PublisherRaceTest, AnAppendListsTheUpdaterItChecked) {
    Publication publication;
    publication.more = {"--updater", LAUNCHER_NEXT_EXECUTABLE};
    ASSERT_NO_FATAL_FAILURE(SetUpWith(publication));
    const fs::path updater = pub_ / "patch/Update";
    const std::string studios = ReadFile(updater);

    ToolResult append;
    {
        FolderWriter writer("Update", 2, updater, DEMO_CLIENT_EXECUTABLE);
        append = Append({});
    }
    ASSERT_EQ(append.exitCode, 0) << append.output;
    ExpectWritten(append, updater);
    const ReleaseManifest release = LiveRelease(pub_);
    const ReleaseFile* listed = release.FindAs("patch/Update", ReleaseRole::kUpdater);
    ASSERT_NE(listed, nullptr);
    EXPECT_EQ(listed->sha256, Sha256Hex(studios));
    EXPECT_TRUE(ReadFile(updater) == studios);
}

// A successor key written into release.xml after the check is not carried
// into the new release, and the launcher never learns it.
TEST_F(PublisherRaceTest, AnAppendCarriesOnlyTheKeysItChecked) {
    ASSERT_NO_FATAL_FAILURE(SetUpWith({}));
    const fs::path withSuccessor = EditedRelease([](std::string& text) {
        text.insert(text.rfind("</Release>"), "<Successor key=\"" + kAttackerKey + "\"/>\n");
    });

    ToolResult append;
    {
        FolderWriter writer("release.xml", 2, pub_ / "release.xml", withSuccessor);
        append = Append({});
    }
    ASSERT_EQ(append.exitCode, 0) << append.output;
    ExpectWritten(append, pub_ / "release.xml");
    EXPECT_TRUE(LiveRelease(pub_).successorKeys.empty());

    ToolResult run = RunLauncher();
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(LoadKeyRecord(install_ / kTrustedKeysFileName).successors.count(kAttackerKey), 0u);
}

// A sequence thrown forward after resign's check is not signed: the launcher
// keeps taking the studio's releases, this one and the next.
TEST_F(PublisherRaceTest, AResignSignsTheSequenceItChecked) {
    ASSERT_NO_FATAL_FAILURE(SetUpWith({}));
    const std::uint64_t checked = LiveRelease(pub_).sequence;
    const fs::path thrown = EditedRelease([](std::string& text) {
        const std::size_t at = text.find("sequence=\"") + 10;
        text.replace(at, text.find('"', at) - at, "9999999999999999999");
    });

    ToolResult resign;
    {
        FolderWriter writer("release.xml", 2, pub_ / "release.xml", thrown);
        resign = Resign();
    }
    ASSERT_EQ(resign.exitCode, 0) << resign.output;
    ExpectWritten(resign, pub_ / "release.xml");
    const std::uint64_t signedSequence = LiveRelease(pub_).sequence;
    EXPECT_GT(signedSequence, checked);
    EXPECT_LT(signedSequence, 9999999999999999999u);

    ToolResult first = RunLauncher();
    EXPECT_EQ(first.exitCode, 0) << first.output;
    ToolResult again = Resign();
    ASSERT_EQ(again.exitCode, 0) << again.output;
    ToolResult second = RunLauncher();
    EXPECT_EQ(second.exitCode, 0) << second.output;
}

}  // namespace
}  // namespace launcher
