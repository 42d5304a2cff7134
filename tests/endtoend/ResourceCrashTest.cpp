// The launcher killed while it unpacks the resources, then run again, both
// times the real binary against the real update server on 127.0.0.1. The
// update changes the resources pack, which is large enough that unpacking it
// takes a moment; the kill comes as soon as the first unpacked file appears
// in the staging folder beside the live resources. The
// second run must see that the unpacking never finished and do it again: the
// resources folder ends up exactly the newest pack's, and every pack is the
// newest.

#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include <gtest/gtest.h>

#include "harness/InstallationFiles.h"
#include "harness/LoopbackRun.h"
#include "harness/PublishedGame.h"
#include "harness/ToolProcess.h"
#include "support/RandomBytes.h"
#include "support/TempDir.h"

namespace launcher {
namespace {

namespace fs = std::filesystem;
using testing::BackgroundServer;
using testing::FastRandomBytes;
using testing::FilesBelow;
using testing::ReadFile;
using testing::RunTool;
using testing::ToolResult;
using testing::WriteFile;

constexpr std::size_t kResourceFileSize = 512 * 1024;

class ResourceCrashTest : public testing::PublishedGameTest {
protected:
    // Version 1: a data pack and 48 resource files of 512 KiB; version 2
    // edits the data pack, keeps 32 of the files, changes one, drops 16 and
    // adds 24. The resources are stored, not deflated: unpacking is file
    // writes, which is what a kill has to land in.
    void MakeTheGame() {
        std::string data = FastRandomBytes(2 << 20, 1);
        WriteFile(game_ / "v1/packs/data.so", data);
        data.replace(1000, 5000, FastRandomBytes(5000, 2));
        WriteFile(game_ / "v2/packs/data.so", data + FastRandomBytes(3000, 3));
        for (int i = 0; i < 48; ++i) {
            WriteFile(Sources("v1") / ("textures/t" + std::to_string(i) + ".bin"),
                      FastRandomBytes(kResourceFileSize, 100 + i));
        }
        WriteFile(Sources("v1") / "readme.txt", "version 1\n");
        for (int i = 0; i < 32; ++i) {
            WriteFile(Sources("v2") / ("textures/t" + std::to_string(i) + ".bin"),
                      FastRandomBytes(kResourceFileSize, i == 7 ? 999 : 100 + i));
        }
        for (int i = 0; i < 24; ++i) {
            WriteFile(Sources("v2") / ("sounds/s" + std::to_string(i) + ".bin"),
                      FastRandomBytes(kResourceFileSize, 500 + i));
        }
        WriteFile(Sources("v2") / "readme.txt", "version 2, with sounds\n");
        for (const char* version : {"v1", "v2"}) {
            const fs::path pack = game_ / version / "packs/resources.so";
            ToolResult zipped = RunTool("/bin/sh",
                                        {"-c", "cd '" + (dir_ / "sources" / version).string() + "' && zip -q -r -0 '" +
                                                   pack.string() + "' packs"},
                                        std::chrono::seconds(60));
            ASSERT_EQ(zipped.exitCode, 0) << zipped.output;
        }
    }

    // Version 1 with its resources unpacked and its client in place.
    void InstallVersionOne() {
        fs::create_directories(install_ / "packs");
        fs::create_directories(install_ / "game");
        for (const char* pack : {"data", "resources"}) fs::copy_file(Pack("v1", pack), Installed(pack));
        fs::copy(Sources("v1"), install_ / "packs/res", fs::copy_options::recursive);
        fs::copy_file(DEMO_CLIENT_EXECUTABLE, install_ / "game/Varnel");
    }

    std::vector<std::string> LauncherArguments(const BackgroundServer& server) const {
        return testing::HeadlessLoopbackArguments(server.url(), install_);
    }

    bool StagingHoldsAFile() const {
        std::error_code ec;
        for (fs::recursive_directory_iterator it(staging_, ec), end; !ec && it != end; it.increment(ec)) {
            if (it->is_regular_file(ec)) return true;
        }
        return false;
    }

    fs::path Sources(const std::string& version) const { return dir_ / "sources" / version / "packs/res"; }

    fs::path staging_ = install_ / "packs/.res.staging";
};

TEST_F(ResourceCrashTest, KilledWhileUnpackingResourcesIsRepairedByTheNextRun) {
    if (!LAUNCHER_TRUSTS_DEV_KEY) GTEST_SKIP() << "built with a release key: a release signed here is refused";
    ASSERT_NO_FATAL_FAILURE(MakeTheGame());
    ASSERT_NO_FATAL_FAILURE(StartServer());
    BackgroundServer& server = *server_;
    testing::Publication publication;
    publication.smallSamples = true;
    ASSERT_NO_FATAL_FAILURE(Publish(publication, server.url()));
    ASSERT_NO_FATAL_FAILURE(InstallVersionOne());
    const std::vector<std::string> arguments = LauncherArguments(server);

    {
        testing::BackgroundProcess first(LAUNCHER_EXECUTABLE, arguments, dir_ / "first.log");
        // Polled, not timed: the kill lands as soon as the first resource
        // file shows in the staging folder, with the rest still to write.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!StagingHoldsAFile() && first.Running() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(first.Running()) << "the first run ended before it unpacked the resources:\n"
                                     << ReadFile(dir_ / "first.log");
        first.Kill();
    }
    // Killed mid-way: no marker yet, and the live folder is one version whole.
    EXPECT_FALSE(fs::exists(install_ / "packs/.res.source"));
    const auto afterKill = FilesBelow(install_ / "packs/res");
    EXPECT_TRUE(afterKill == FilesBelow(Sources("v1")) || afterKill == FilesBelow(Sources("v2")));

    ToolResult second = RunTool(LAUNCHER_EXECUTABLE, arguments, std::chrono::seconds(60));
    ASSERT_EQ(second.exitCode, 0) << second.output << "\nserver log:\n" << ReadFile(dir_ / "server.log");
    EXPECT_TRUE(FilesBelow(install_ / "packs/res") == FilesBelow(Sources("v2")));
    ExpectInstalledPacksOf("v2", {"data", "resources"});
    EXPECT_FALSE(fs::exists(staging_));
    EXPECT_FALSE(fs::exists(install_ / "packs/.res.old"));
    EXPECT_EQ(server.Stop(std::chrono::milliseconds(5000)), 0);
}

}  // namespace
}  // namespace launcher
