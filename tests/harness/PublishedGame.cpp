/*
 * Makes, publishes, serves and installs the demo game by running the project's own programs and
 * copying packs out of the game folder. The free functions hand the outcome back and leave judging
 * it to the caller; the fixture's methods wrap them in assertions and work in folders under dir_.
 * The full setup depends on its order: the publisher reads the game made before it and is given
 * the address of a server already running.
 */
#include "harness/PublishedGame.h"

#include <algorithm>
#include <chrono>

#include "core/patch/archive/LibzipExtraction.h"
#include "harness/InstallationFiles.h"
#include "harness/LoopbackRun.h"

namespace launcher::testing {
namespace fs = std::filesystem;

std::unique_ptr<BackgroundServer> StartUpdateServer(const fs::path& root, const fs::path& logFile) {
    // The server can be started before anything is published, so its root may not exist yet.
    fs::create_directories(root);
    // Port 0 lets the system choose a free port, so tests running side by side do not collide; the
    // returned server's port() tells which it is.
    return std::make_unique<BackgroundServer>(
        UPDATE_SERVER_EXECUTABLE, std::vector<std::string>{"--root", root.string(), "--port", "0"}, logFile);
}

ToolResult MakeDemoGame(const fs::path& game, int dataMib, int audioMib, int versions, std::chrono::seconds timeout) {
    std::vector<std::string> arguments = {game.string(), "--data-mib", std::to_string(dataMib), "--audio-mib",
                                          std::to_string(audioMib)};
    // For 2 the option is left out and the tool's own default applies.
    if (versions != 2) arguments.insert(arguments.end(), {"--versions", std::to_string(versions)});
    return RunTool(DEMO_GAME_EXECUTABLE, arguments, timeout);
}

ToolResult PublishDemoGame(const fs::path& game, const Publication& publication, const std::string& serverUrl,
                           const fs::path& out, std::chrono::seconds timeout) {
    std::vector<std::string> arguments;
    // This assigns the list instead of appending to it, so it has to stay ahead of the other
    // arguments. An empty `from` leaves --old out.
    if (!publication.from.empty()) arguments = {"--old", (game / publication.from).string()};
    arguments.insert(arguments.end(),
                     {"--new", (game / publication.to).string(), "--out", out.string(), "--server-url", serverUrl});
    if (publication.smallSamples) {
        arguments.insert(arguments.end(),
                         {"--adler-fill", std::to_string(kSampleFill), "--adler-void", std::to_string(kSampleVoid)});
    }
    const fs::path key = publication.signingKey.empty() ? fs::path(LAUNCHER_DEV_SIGNING_KEY) : publication.signingKey;
    const fs::path client = publication.client.empty() ? fs::path(DEMO_CLIENT_EXECUTABLE) : publication.client;
    arguments.insert(arguments.end(), {"--signing-key", key.string(), "--client", client.string()});
    if (publication.launcherVersion)
        arguments.insert(arguments.end(), {"--launcher-version", LAUNCHER_PROJECT_VERSION});
    arguments.insert(arguments.end(), publication.more.begin(), publication.more.end());
    return RunTool(PUBLISH_UPDATE_EXECUTABLE, arguments, timeout);
}

void InstallDemoPack(const fs::path& game, const std::string& version, const std::string& pack,
                     const fs::path& install) {
    // copy_file creates no folders, and without overwrite_existing it would throw on a pack that
    // is already installed.
    fs::create_directories(install / "packs");
    fs::copy_file(game / version / "packs" / (pack + ".so"), install / "packs" / (pack + ".so"),
                  fs::copy_options::overwrite_existing);
}

// The packs are copied before anything is unpacked, so they are in place even when this returns
// false.
bool InstallDemoGame(const fs::path& game, const std::string& version, const std::vector<std::string>& packs,
                     const fs::path& install) {
    for (const std::string& pack : packs) InstallDemoPack(game, version, pack, install);
    if (std::find(packs.begin(), packs.end(), "resources") == packs.end()) return true;
    // Unpacked at the installation's root, not in packs: the archive's own paths begin with
    // packs/res, where ExpectUnpackedResourcesOf looks for them.
    return static_cast<bool>(ExtractWithLibzip(game / version / "packs/resources.so", install));
}

// A failed ASSERT only returns from the method it stands in. The wrapper makes this method return
// too; without it, a failed MakeGame would be followed by publishing a game that is not there.
void PublishedGameTest::SetUpPublishedGame(const GameOptions& options) {
    ASSERT_NO_FATAL_FAILURE(MakeGame(options.dataMib, options.audioMib));
    ASSERT_NO_FATAL_FAILURE(StartServer());
    ASSERT_NO_FATAL_FAILURE(Publish(options.publication, server_->url()));
    ASSERT_NO_FATAL_FAILURE(Install(options.installed, options.installedPacks));
}

void PublishedGameTest::MakeGame(int dataMib, int audioMib) {
    ToolResult made = MakeDemoGame(game_, dataMib, audioMib, 2, std::chrono::seconds(60));
    ASSERT_EQ(made.exitCode, 0) << made.output;
}

void PublishedGameTest::StartServer() {
    server_ = StartUpdateServer(pub_, dir_ / "server.log");
    ASSERT_GT(server_->port(), 0) << "first line: " << server_->firstLine();
}

void PublishedGameTest::Publish(const Publication& publication, const std::string& serverUrl, const fs::path& out) {
    ToolResult published = PublishDemoGame(game_, publication, serverUrl, out, std::chrono::seconds(120));
    ASSERT_EQ(published.exitCode, 0) << published.output;
}

void PublishedGameTest::Install(const std::string& version, const std::vector<std::string>& packs) {
    ASSERT_TRUE(InstallDemoGame(game_, version, packs, install_));
}

void PublishedGameTest::ExpectInstalledPacksOf(const std::string& version,
                                               const std::vector<std::string>& packs) const {
    for (const std::string& pack : packs) {
        // Compared inside EXPECT_TRUE because EXPECT_EQ would print both packs, MiB of bytes, on a
        // difference. The loop goes on after a failure, so each wrong pack is named.
        EXPECT_TRUE(ReadFile(Installed(pack)) == ReadFile(Pack(version, pack))) << pack << " is not " << version << "'s";
    }
}

void PublishedGameTest::ExpectUnpackedResourcesOf(const std::string& version) const {
    const std::filesystem::path expected = dir_ / ("resources-of-" + version);
    // Clears what an earlier call for the same version unpacked, so that no stale file counts as
    // expected.
    std::filesystem::remove_all(expected);
    ASSERT_TRUE(ExtractWithLibzip(Pack(version, "resources"), expected));
    // The keys are relative to each res folder, so the two trees match although their roots
    // differ; a missing, additional or changed file makes the maps unequal.
    EXPECT_TRUE(FilesBelow(install_ / "packs" / "res") == FilesBelow(expected / "packs" / "res"));
}

}  // namespace launcher::testing
