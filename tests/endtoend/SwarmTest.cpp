// A real swarm on 127.0.0.1: Debian's opentracker (whitelisting the
// publication's torrents), the update server as web seed, and three
// installations of the real launcher. The first updates from version 1
// through the web seed and stays open seeding; with the web seed gone, the
// second gets the same whole-pack archive from the first alone; the third
// gets it from both.
//
// Only whole-pack archives are shared this way: once a pack is current the
// launcher deletes the delta it was patched with, so a player never seeds a
// delta beyond the pass that used it.

#include <httplib.h>
#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "core/patch/archive/LibzipExtraction.h"
#include "harness/InstallationFiles.h"
#include "harness/PublishedGame.h"
#include "harness/ToolProcess.h"
#include "support/TempDir.h"

namespace launcher {
namespace {

namespace fs = std::filesystem;
using testing::BackgroundProcess;
using testing::BackgroundServer;
using testing::CountOccurrences;
using testing::ReadFile;
using testing::RunTool;
using testing::TempDir;
using testing::ToolResult;
using testing::WriteFile;

constexpr const char* kCompleted = "Everything is ready to enter the zone!";
const char* const kPacks[] = {"data", "audio", "resources"};
// A block of a torrent: a seed that sent one has sent data, not only the
// protocol's own messages.
constexpr std::uint64_t kBlock = 16 * 1024;

// The bytes the launcher's session has sent to peers for `archive`, from its
// download report (written four times a second while the report is on).
std::uint64_t Uploaded(const fs::path& report, const std::string& archive) {
    if (!fs::exists(report)) return 0;
    const std::string text = ReadFile(report);
    auto at = text.find("\n" + archive + "\n");
    if (at == std::string::npos) return 0;
    const std::string field = " status.total_upload:";
    at = text.find(field, at);
    return at == std::string::npos ? 0 : std::stoull(text.substr(at + field.size()));
}

// One player's installation of `version` without the audio pack, and the
// launcher working on it, staying open to seed.
class Player {
public:
    Player(const fs::path& folder, const fs::path& game, const std::string& version, const std::string& serverUrl)
        : folder_(folder) {
        fs::create_directories(folder_ / "install" / "packs");
        for (const char* pack : {"data", "resources"}) {
            fs::copy_file(game / version / "packs" / (std::string(pack) + ".so"),
                          folder_ / "install/packs" / (std::string(pack) + ".so"));
        }
        EXPECT_TRUE(ExtractWithLibzip(game / version / "packs/resources.so", folder_ / "install"));
        // The download report tells what each session uploaded.
        WriteFile(folder_ / "install/packs/SettingsUser.xml",
                  "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<VarnelOnline><LauncherSettings><CurrentUpdateUrl>" +
                      serverUrl +
                      "</CurrentUpdateUrl><SaveDownloadReport>true</SaveDownloadReport></LauncherSettings>"
                      "</VarnelOnline>\n");
        launcher_ = std::make_unique<BackgroundProcess>(
            LAUNCHER_EXECUTABLE,
            std::vector<std::string>{"--headless", "-s", "en", "--update-server", serverUrl, "--ping-host", "127.0.0.1",
                                     "--seed-server", "127.0.0.1", "--program-folder", (folder_ / "install").string(),
                                     "--on-error", "exit", "--seed-seconds", "600"},
            folder_ / "launcher.log", folder_);
    }
    ~Player() {
        // Ctrl+C ends the seeding; the launcher then closes as completed.
        if (launcher_) launcher_->Stop(SIGINT, std::chrono::seconds(20));
    }

    // True once the update has completed (the launcher then seeds on).
    bool WaitUntilUpdated(std::chrono::seconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            if (Log().find(kCompleted) != std::string::npos) return true;
            if (!launcher_->Running()) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    std::string Log() const { return ReadFile(folder_ / "launcher.log"); }
    std::string Report() const {
        return fs::exists(folder_ / "torrent.log") ? ReadFile(folder_ / "torrent.log") : "(no torrent report)";
    }
    std::uint64_t Uploaded(const std::string& archive) const {
        return launcher::Uploaded(folder_ / "torrent.log", archive);
    }
    fs::path Pack(const std::string& name) const { return folder_ / "install/packs" / (name + ".so"); }

private:
    fs::path folder_;
    std::unique_ptr<BackgroundProcess> launcher_;
};

class SwarmTest : public testing::PublishedGameTest {
protected:
    void SetUp() override {
        if (!LAUNCHER_TRUSTS_DEV_KEY) GTEST_SKIP() << "built with a release key: a release signed here is refused";
        ASSERT_TRUE(fs::exists("/usr/bin/opentracker")) << "opentracker is not installed (scripts/install-deps.sh)";
        trackerPort_ = testing::FreeLoopbackPort();
        ASSERT_GT(trackerPort_, 0);
        ASSERT_NO_FATAL_FAILURE(StartServer());
        ASSERT_NO_FATAL_FAILURE(MakeGame(2, 40));
        testing::Publication publication;
        publication.more = {"--tracker", "http://127.0.0.1:" + std::to_string(trackerPort_) + "/announce"};
        ASSERT_NO_FATAL_FAILURE(Publish(publication, server_->url()));
        // The tracker knows the publication's torrents and nothing else. It
        // changes its root to its own folder, where the whitelist must lie.
        const fs::path trackerFolder = dir_ / "tracker";
        fs::create_directories(trackerFolder);
        fs::copy_file(pub_ / "tracker-whitelist.txt", trackerFolder / "whitelist.txt");
        const std::string port = std::to_string(trackerPort_);
        tracker_ = std::make_unique<BackgroundProcess>(
            "/usr/bin/opentracker",
            std::vector<std::string>{"-i", "127.0.0.1", "-p", port, "-P", port, "-d", trackerFolder.string(), "-w",
                                     "whitelist.txt"},
            dir_ / "tracker.log", trackerFolder);
        httplib::Client client("127.0.0.1", trackerPort_);
        bool up = false;
        for (int attempt = 0; attempt < 100 && !up && tracker_->Running(); ++attempt) {
            up = static_cast<bool>(client.Get("/stats"));
            if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_TRUE(up) << ReadFile(dir_ / "tracker.log");
    }
    void TearDown() override {
        if (tracker_) tracker_->Stop(SIGTERM, std::chrono::seconds(5));
    }

    void ExpectVersionTwo(const Player& player) const {
        for (const char* pack : kPacks) {
            EXPECT_TRUE(ReadFile(player.Pack(pack)) == ReadFile(game_ / "v2/packs" / (std::string(pack) + ".so")))
                << pack;
        }
    }

    int trackerPort_ = -1;
    std::unique_ptr<BackgroundProcess> tracker_;
};

TEST_F(SwarmTest, TheWebSeedStartsTheSwarmThenPlayersFeedEachOther) {
    const std::string audio = "audio.zip";
    const std::uint64_t audioBytes = fs::file_size(pub_ / "seed" / audio);

    Player first(dir_ / "first", game_, "v1", server_->url());
    ASSERT_TRUE(first.WaitUntilUpdated(std::chrono::seconds(60))) << first.Log() << ServerLog();
    ExpectVersionTwo(first);
    EXPECT_GT(CountOccurrences(ServerLog(), "GET /seed/" + audio + " 206"), 0u) << ServerLog();

    // The web seed goes: the audio pack must now come from the first player.
    fs::rename(pub_ / "seed", pub_ / "seed-gone");
    const std::size_t webSeedDone = ServerLog().size();
    Player second(dir_ / "second", game_, "v2", server_->url());
    ASSERT_TRUE(second.WaitUntilUpdated(std::chrono::seconds(60)))
        << second.Log() << ServerLog().substr(webSeedDone) << "\nfirst player's torrents:" << first.Report()
        << "\nsecond player's torrents:" << second.Report();
    ExpectVersionTwo(second);
    EXPECT_EQ(CountOccurrences(ServerLog().substr(webSeedDone), " 206"), 0u) << ServerLog().substr(webSeedDone);
    EXPECT_GE(first.Uploaded(audio), audioBytes);
    // The count includes the protocol's own messages: a share of a percent
    // is no data.
    EXPECT_LT(second.Uploaded(audio), audioBytes / 100);

    const std::uint64_t firstBefore = first.Uploaded(audio), secondBefore = second.Uploaded(audio);
    Player third(dir_ / "third", game_, "v2", server_->url());
    ASSERT_TRUE(third.WaitUntilUpdated(std::chrono::seconds(60))) << third.Log();
    ExpectVersionTwo(third);
    EXPECT_EQ(CountOccurrences(ServerLog().substr(webSeedDone), " 206"), 0u);
    // Both players fed the third, together the whole archive at least.
    const std::uint64_t fromFirst = first.Uploaded(audio) - firstBefore,
                        fromSecond = second.Uploaded(audio) - secondBefore;
    std::printf("the third player got %llu bytes from the first, %llu from the second\n",
                static_cast<unsigned long long>(fromFirst), static_cast<unsigned long long>(fromSecond));
    EXPECT_GT(fromFirst, kBlock);
    EXPECT_GT(fromSecond, kBlock);
    EXPECT_GE(fromFirst + fromSecond, audioBytes);
}

}  // namespace
}  // namespace launcher
