#pragma once
// The setup the whole-program tests share: the demo game made in two
// versions, published with the development key for the update server that
// serves it on 127.0.0.1 (an ephemeral port), and one version installed.
// Each step can be taken alone by a test that does one of them its own way.

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "harness/ToolProcess.h"
#include "support/TempDir.h"

namespace launcher::testing {

// What the publisher is given beyond the folders and the server's address.
struct Publication {
    std::string from = "v1";  // the version the deltas start from; none when empty
    std::string to = "v2";
    // Checksum windows of kSampleFill and kSampleVoid, so that a pack of a
    // few MiB is sampled in several places; else the publisher's own.
    bool smallSamples = false;
    // The release names the build's own version as the launcher's, so the
    // launcher finds itself current.
    bool launcherVersion = true;
    std::filesystem::path client;      // the demo client when empty
    std::filesystem::path signingKey;  // the development key when empty
    std::vector<std::string> more;     // after the others: an updater, a tracker, file names
};

// The whole setup's choices.
struct GameOptions {
    int dataMib = 1;
    int audioMib = 1;
    Publication publication;
    std::string installed = "v1";
    // The packs of `installed` the installation starts with; the resources
    // are unpacked when they are among them.
    std::vector<std::string> installedPacks = {"data", "audio", "resources"};
};

// The steps on their own, for a program that is no test (the benchmarks):
// make-demo-game into `game` (`versions` releases v1, v2, ...).
ToolResult MakeDemoGame(const std::filesystem::path& game, int dataMib, int audioMib, int versions,
                        std::chrono::seconds timeout);
// publish-update from `game` into `out` for the server at `serverUrl`.
ToolResult PublishDemoGame(const std::filesystem::path& game, const Publication& publication,
                           const std::string& serverUrl, const std::filesystem::path& out,
                           std::chrono::seconds timeout);
// One pack of `version` copied into `install` (over what is there).
void InstallDemoPack(const std::filesystem::path& game, const std::string& version, const std::string& pack,
                     const std::filesystem::path& install);
// `packs` of `version` copied into `install` (over what is there), the
// resources unpacked when they are among them; false when they cannot be.
bool InstallDemoGame(const std::filesystem::path& game, const std::string& version,
                     const std::vector<std::string>& packs, const std::filesystem::path& install);

// Each step asserts; call it under ASSERT_NO_FATAL_FAILURE.
class PublishedGameTest : public ::testing::Test {
protected:
    // Makes the game, starts the server, publishes for it, installs.
    void SetUpPublishedGame(const GameOptions& options);

    // make-demo-game into game_.
    void MakeGame(int dataMib, int audioMib);
    // The update server on pub_ as server_, its log in dir_/server.log.
    void StartServer();
    // publish-update from game_ into `out` for the server at `serverUrl`.
    void Publish(const Publication& publication, const std::string& serverUrl, const std::filesystem::path& out);
    void Publish(const Publication& publication, const std::string& serverUrl) {
        Publish(publication, serverUrl, pub_);
    }
    // `packs` of `version` copied into install_ (over what is there).
    void Install(const std::string& version, const std::vector<std::string>& packs);
    // One pack of `version` copied in, nothing unpacked.
    void InstallPack(const std::string& version, const std::string& pack) {
        InstallDemoPack(game_, version, pack, install_);
    }

    std::filesystem::path Pack(const std::string& version, const std::string& name) const {
        return game_ / version / "packs" / (name + ".so");
    }
    std::filesystem::path Installed(const std::string& name) const { return install_ / "packs" / (name + ".so"); }
    std::string ServerLog() const { return ReadFile(dir_ / "server.log"); }

    // Each of `packs` as installed holds the bytes of that pack of `version`.
    void ExpectInstalledPacksOf(const std::string& version, const std::vector<std::string>& packs) const;
    // The unpacked resources are those of `version`'s resource pack, and
    // nothing else.
    void ExpectUnpackedResourcesOf(const std::string& version) const;

    TempDir dir_;
    std::filesystem::path game_ = dir_ / "game";
    std::filesystem::path pub_ = dir_ / "pub";
    std::filesystem::path install_ = dir_ / "install";
    std::unique_ptr<BackgroundServer> server_;
};

// The update server serving `root` on 127.0.0.1, an ephemeral port; its
// standard error in `logFile`.
std::unique_ptr<BackgroundServer> StartUpdateServer(const std::filesystem::path& root,
                                                    const std::filesystem::path& logFile);

}  // namespace launcher::testing
