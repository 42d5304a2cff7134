#include <sys/stat.h>

#include <cstdlib>
#include <random>

#include "WorkerFixture.h"
#include "core/status/UpdateStatus.h"
#include "core/trace/ErrorReport.h"
#include "core/update/ServerQuestions.h"
#include "platform/Processes.h"

namespace launcher::testing {
namespace {

namespace fs = std::filesystem;

std::string RandomBytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    return bytes;
}

std::string Edited(std::string bytes) {
    for (std::size_t at = 100; at < bytes.size(); at += 7919) bytes[at] = static_cast<char>(~bytes[at]);
    return bytes + "appended in the new version";
}

void RunTool(const fs::path& program, const std::vector<std::string>& arguments, const fs::path& folder) {
    ASSERT_EQ(platform::RunProgram(program, arguments, folder), 0) << program;
}

// A pass built by hand: the server calls "data" and "audio" outdated (their
// patch torrents are here), "music" is missing and comes whole.
class PatchStages : public WorkerFixture {
protected:
    void SetUp() override {
        WorkerFixture::SetUp();
        settings_.GamePacksNames = {"audio", "data", "music"};
        settings_.PackAdlerFillSize = 4096;
        settings_.PackAdlerVoidSize = 8192;
        fs::create_directories(dir_ / "temp");
        for (const char* name : {"audio", "data"}) {
            old_[name] = RandomBytes(60000, name[0]);
            new_[name] = Edited(old_[name]);
            WriteFile(dir_ / "packs" / (std::string(name) + ".so"), old_[name]);
        }
        new_["music"] = RandomBytes(30000, 3);
        ServeAnswers([](const std::string&) { return "UPDATE!"; });
    }

    // Checks the packs, then publishes what the server would for this pass.
    std::unique_ptr<CUpdateThread> CheckedWorker() {
        auto worker = MakeWorker();
        worker->CalculateClientAdler32();
        for (const char* name : {"audio", "data"}) {
            std::string stem = std::string(name) + "." + ChecksumHex(worker->Checksums().at(name));
            WriteFile(dir_ / "temp" / (stem + ".torrent"), "d4:infoe");
            WriteFile(dir_ / "work/old", old_[name]);
            WriteFile(dir_ / "work/new", new_[name]);
            RunTool("/usr/bin/xdelta3", {"-e", "-f", "-S", "none", "-A", "-s", "old", "new", stem + ".patch"},
                dir_ / "work");
            RunTool("/usr/bin/zip", {"-q", (dir_ / "temp" / (stem + ".zip")).string(), stem + ".patch"}, dir_ / "work");
        }
        WriteFile(dir_ / "work/music.patched", new_["music"]);
        RunTool("/usr/bin/zip", {"-q", (dir_ / "temp/music.zip").string(), "music.patched"}, dir_ / "work");
        EXPECT_FALSE(worker->CheckPacksActuality());
        EXPECT_EQ(worker->OutdatedPacks(), (std::set<std::string>{"audio", "data"}));
        EXPECT_EQ(worker->CorruptedPacks(), std::set<std::string>{"music"});
        return worker;
    }

    std::string Pack(const std::string& name) { return ReadFile(dir_ / "packs" / (name + ".so")); }

    std::map<std::string, std::string> old_, new_;
};

TEST_F(PatchStages, PassRebuildsPatchedPacksAndMovesWholeOnes) {
    auto worker = CheckedWorker();
    worker->ExtractUpdate();
    worker->InstallUpdate();
    EXPECT_EQ(CurrentState(), PATCH_INSTALLING);
    EXPECT_EQ(Pack("data"), old_["data"]);  // nothing moves before every delta is applied
    worker->FinalizeUpdate();
    for (const char* name : {"audio", "data", "music"}) EXPECT_EQ(Pack(name), new_[name]) << name;
}

TEST_F(PatchStages, MissingDeltaFailsBeforeAnyPackChanges) {
    auto worker = CheckedWorker();
    worker->ExtractUpdate();
    fs::remove(dir_ / "temp" / ("data." + ChecksumHex(worker->Checksums().at("data")) + ".patch"));
    EXPECT_THROW(worker->InstallUpdate(), LauncherError);
    EXPECT_EQ(ErrorCode(), 1475);
    EXPECT_EQ(Pack("audio"), old_["audio"]);
    EXPECT_EQ(Pack("data"), old_["data"]);
}

TEST_F(PatchStages, InterruptedFinalizeLeavesEveryPackWholeOldOrNew) {
    auto worker = CheckedWorker();
    worker->ExtractUpdate();
    worker->InstallUpdate();
    fs::remove(dir_ / "temp/data.patched");  // the second move fails
    EXPECT_THROW(worker->FinalizeUpdate(), LauncherError);
    EXPECT_EQ(ErrorCode(), 1499);
    EXPECT_EQ(Pack("audio"), new_["audio"]);
    EXPECT_EQ(Pack("data"), old_["data"]);
    EXPECT_FALSE(fs::exists(dir_ / "packs/music.so"));  // its move never ran
    EXPECT_TRUE(fs::exists(dir_ / "temp/music.patched"));
}

TEST_F(PatchStages, DeltaForAnotherVersionIsRefusedAndNothingMoves) {
    auto worker = CheckedWorker();
    worker->ExtractUpdate();
    WriteFile(dir_ / "packs/data.so", RandomBytes(60000, 99));  // not the pack the delta was made for
    EXPECT_THROW(worker->InstallUpdate(), LauncherError);
    EXPECT_EQ(ErrorCode(), 1959);
}

class Resources : public WorkerFixture {
protected:
    void SetUp() override {
        WorkerFixture::SetUp();
        settings_.GamePacksNames = {"resources"};
        WriteFile(dir_ / "work/packs/res/textures/wall.txt", "wall");
        fs::create_directories(dir_ / "packs");
        RunTool("/usr/bin/zip", {"-q", "-r", (dir_ / "packs/resources.so").string(), "packs"}, dir_ / "work");
        ServeAnswers([](const std::string&) { return "ACTUAL!"; });
    }
};

TEST_F(Resources, MissingFolderIsUnpackedFromTheResourcePack) {
    MakeWorker()->UpdatePacks();
    EXPECT_EQ(ReadFile(dir_ / "packs/res/textures/wall.txt"), "wall");
}

TEST_F(Resources, EntriesOutsideTheResourcesFolderAreNeverWritten) {
    WriteFile(dir_ / "work/game/Varnel.exe", "unsigned client");
    WriteFile(dir_ / "work/packs/data.so", "planted pack");
    fs::remove(dir_ / "packs/resources.so");
    RunTool("/usr/bin/zip", {"-q", "-r", (dir_ / "packs/resources.so").string(), "packs", "game"}, dir_ / "work");
    MakeWorker()->UpdatePacks();
    EXPECT_EQ(ReadFile(dir_ / "packs/res/textures/wall.txt"), "wall");
    EXPECT_FALSE(fs::exists(dir_ / "game/Varnel.exe"));
    EXPECT_FALSE(fs::exists(dir_ / "packs/data.so"));
}

TEST_F(Resources, PresentFolderIsLeftAloneWhenNothingChanged) {
    WriteFile(dir_ / "packs/res/local.txt", "kept");
    MakeWorker()->UpdatePacks();
    EXPECT_EQ(ReadFile(dir_ / "packs/res/local.txt"), "kept");
    EXPECT_FALSE(fs::exists(dir_ / "packs/res/textures"));
}

class Prerequisites : public WorkerFixture {
protected:
    void SetUp() override {
        WorkerFixture::SetUp();
        fs::create_directories(dir_ / "tmp");
        ::setenv("TMPDIR", (dir_ / "tmp").c_str(), 1);
        // The package "unpacks" a setup program into the folder it is given.
        package_ = "#!/bin/sh\nprintf '#!/bin/sh\\necho installed > \"%s\"\\n' \"" + (dir_ / "installed").string() +
                   "\" > \"$2setup\"\nchmod +x \"$2setup\"\n";
        server_.serveBytes("/runtime.pkg", package_);
    }
    void TearDown() override {
        ::unsetenv("TMPDIR");
        WorkerFixture::TearDown();
    }
    Prerequisite Runtime(const std::string& sha256) {
        return Prerequisite{dir_ / "runtime-probe", server_.url("/runtime.pkg"), sha256, {"/Q", "{folder}"}, "setup", {"/silent"}};
    }
    std::string package_;
};

TEST_F(Prerequisites, PackageWithTheWrongDigestIsDeletedAndNeverRun) {
    options_.prerequisites = {Runtime(std::string(64, '0'))};
    MakeWorker()->InstallPrerequisites();
    EXPECT_FALSE(fs::exists(dir_ / "installed"));
    EXPECT_TRUE(fs::is_empty(dir_ / "tmp"));
    EXPECT_EQ(CurrentState(), DOWNLOAD_DIRECTX);
}

TEST_F(Prerequisites, MatchingPackageIsUnpackedInstalledAndCleanedUp) {
    WriteFile(dir_ / "pkg", package_);
    std::string digest;
    {
        std::FILE* pipe = ::popen(("sha256sum " + (dir_ / "pkg").string()).c_str(), "r");
        char text[65] = {};
        ASSERT_EQ(std::fread(text, 1, 64, pipe), 64u);
        ::pclose(pipe);
        digest = text;
    }
    options_.prerequisites = {Runtime(digest)};
    MakeWorker()->InstallPrerequisites();
    EXPECT_EQ(ReadFile(dir_ / "installed"), "installed\n");
    EXPECT_TRUE(fs::is_empty(dir_ / "tmp"));
    EXPECT_EQ(CurrentState(), INSTALL_DIRECTX);
    EXPECT_EQ(updateStatus().SizeText(), " 0MegaByte/0MegaByte");
}

TEST_F(Prerequisites, PresentProbeFileMeansNothingToInstall) {
    WriteFile(dir_ / "runtime-probe", "");
    options_.prerequisites = {Runtime("")};
    MakeWorker()->InstallPrerequisites();
    EXPECT_TRUE(server_.requestsFor("/runtime.pkg").empty());
    EXPECT_EQ(CurrentState(), CHECK_DIRECTX);
}

}  // namespace
}  // namespace launcher::testing
