#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "WorkerFixture.h"
#include "core/locale/Localizer.h"
#include "core/protocol/ServerQuestions.h"
#include "core/status/UpdateStatus.h"
#include "core/status/UserQuestion.h"
#include "core/trace/ErrorReport.h"
#include "platform/Processes.h"
#include "support/RandomBytes.h"

namespace launcher::testing {
namespace {

namespace fs = std::filesystem;

std::string Edited(std::string bytes) {
    for (std::size_t at = 100; at < bytes.size(); at += 7919) bytes[at] = static_cast<char>(~bytes[at]);
    return bytes + "appended in the new version";
}

void RunTool(const fs::path& program, const std::vector<std::string>& arguments, const fs::path& folder) {
    ASSERT_EQ(platform::RunProgram(program, arguments, folder), 0) << program;
}

// libzip refuses an archive with bytes in front that its directory does not
// account for; our reader, the fallback, takes it.
void PutStubInFront(const fs::path& archive) { WriteFile(archive, RandomBytes(4096, 11) + ReadFile(archive)); }

// The dialog the extraction stages show for an archive, at the step `line`.
std::string ArchiveDialogText(int line, const fs::path& archive) {
    return getL("UPDATE_ERROR_MSG") + " (File: core/update/PatchStages:" + std::to_string(line) + ")\r\n" +
           archive.string();
}

// Keeps the captions of the dialogs as well.
class CaptionedQuestion : public ScriptedQuestion {
public:
    DialogResult AskRetryOrExit(const std::string& caption, const std::string& message) override {
        captions.push_back(caption);
        return ScriptedQuestion::AskRetryOrExit(caption, message);
    }

    std::vector<std::string> captions;
};

// A full disk, made deterministic: while this lives, no file of this process
// may grow past `bytes`; a write beyond fails (EFBIG) as on a full disk.
class FullDisk {
public:
    explicit FullDisk(rlim_t bytes) {
        ::signal(SIGXFSZ, SIG_IGN);  // the write fails instead of killing the process
        ::getrlimit(RLIMIT_FSIZE, &before_);
        const rlimit full{bytes, before_.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &full);
    }
    ~FullDisk() { ::setrlimit(RLIMIT_FSIZE, &before_); }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

private:
    rlimit before_{};
};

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
        worker->PackCheck().CalculateClientAdler32();
        for (const char* name : {"audio", "data"}) {
            std::string stem = std::string(name) + "." + ChecksumHex(worker->Context().checksums.at(name));
            WriteFile(dir_ / "temp" / (stem + ".torrent"), "d4:infoe");
            WriteFile(dir_ / "work/old", old_[name]);
            WriteFile(dir_ / "work/new", new_[name]);
            RunTool("/usr/bin/xdelta3", {"-e", "-f", "-S", "none", "-A", "-s", "old", "new", stem + ".patch"},
                    dir_ / "work");
            RunTool("/usr/bin/zip", {"-q", (dir_ / "temp" / (stem + ".zip")).string(), stem + ".patch"}, dir_ / "work");
        }
        WriteFile(dir_ / "work/music.patched", new_["music"]);
        RunTool("/usr/bin/zip", {"-q", (dir_ / "temp/music.zip").string(), "music.patched"}, dir_ / "work");
        EXPECT_FALSE(worker->PackCheck().CheckPacksActuality());
        EXPECT_EQ(worker->Context().outdated, (std::set<std::string>{"audio", "data"}));
        EXPECT_EQ(worker->Context().corrupted, std::set<std::string>{"music"});
        return worker;
    }

    std::string Pack(const std::string& name) { return ReadFile(dir_ / "packs" / (name + ".so")); }

    std::map<std::string, std::string> old_, new_;
};

TEST_F(PatchStages, PassRebuildsPatchedPacksAndMovesWholeOnes) {
    auto worker = CheckedWorker();
    worker->PatchInstall().ExtractUpdate();
    worker->PatchInstall().InstallUpdate();
    EXPECT_EQ(status_.State(), PATCH_INSTALLING);
    EXPECT_EQ(Pack("data"), old_["data"]);  // nothing moves before every delta is applied
    worker->PatchInstall().FinalizeUpdate();
    for (const char* name : {"audio", "data", "music"}) EXPECT_EQ(Pack(name), new_[name]) << name;
}

TEST_F(PatchStages, MissingDeltaFailsBeforeAnyPackChanges) {
    auto worker = CheckedWorker();
    worker->PatchInstall().ExtractUpdate();
    fs::remove(dir_ / "temp" / ("data." + ChecksumHex(worker->Context().checksums.at("data")) + ".patch"));
    EXPECT_THROW(ReportingStageErrors(status_.Errors(), [&] { worker->PatchInstall().InstallUpdate(); }),
                 LauncherError);
    EXPECT_EQ(status_.Errors().Code(), 1475);
    EXPECT_EQ(Pack("audio"), old_["audio"]);
    EXPECT_EQ(Pack("data"), old_["data"]);
}

TEST_F(PatchStages, InterruptedFinalizeLeavesEveryPackWholeOldOrNew) {
    auto worker = CheckedWorker();
    worker->PatchInstall().ExtractUpdate();
    worker->PatchInstall().InstallUpdate();
    fs::remove(dir_ / "temp/data.patched");  // the second move fails
    EXPECT_THROW(ReportingStageErrors(status_.Errors(), [&] { worker->PatchInstall().FinalizeUpdate(); }),
                 LauncherError);
    EXPECT_EQ(status_.Errors().Code(), 1499);
    EXPECT_EQ(Pack("audio"), new_["audio"]);
    EXPECT_EQ(Pack("data"), old_["data"]);
    EXPECT_FALSE(fs::exists(dir_ / "packs/music.so"));  // its move never ran
    EXPECT_TRUE(fs::exists(dir_ / "temp/music.patched"));
}

TEST_F(PatchStages, DeltaForAnotherVersionIsRefusedAndNothingMoves) {
    auto worker = CheckedWorker();
    worker->PatchInstall().ExtractUpdate();
    WriteFile(dir_ / "packs/data.so", RandomBytes(60000, 99));  // not the pack the delta was made for
    EXPECT_THROW(ReportingStageErrors(status_.Errors(), [&] { worker->PatchInstall().InstallUpdate(); }),
                 LauncherError);
    EXPECT_EQ(status_.Errors().Code(), 1959);
}

// A whole pack whose archive does not unpack whole must never replace the
// old pack: the pass fails at extraction and nothing moves. Each case
// damages music.zip, the archive of the pack fetched whole, after an old
// music pack was installed.
struct WholePackFault {
    const char* name;
    std::function<void(const fs::path& archive)> damage;
    std::vector<int> answers;  // for the Retry/Exit dialogs on the way
};

void PrintTo(const WholePackFault& fault, std::ostream* out) { *out << fault.name; }

class WholePackFaults : public PatchStages, public ::testing::WithParamInterface<WholePackFault> {};

TEST_P(WholePackFaults, FailedExtractionFailsThePassAndKeepsTheOldPack) {
    old_["music"] = RandomBytes(30000, 7);
    WriteFile(dir_ / "packs/music.so", old_["music"]);
    auto worker = CheckedWorker();
    GetParam().damage(dir_ / "temp/music.zip");
    question_->Script(GetParam().answers);

    // The pass as the pack loop runs it.
    EXPECT_THROW(ReportingStageErrors(status_.Errors(),
                                      [&] {
                                          worker->PatchInstall().ExtractUpdate();
                                          worker->PatchInstall().InstallUpdate();
                                          worker->PatchInstall().FinalizeUpdate();
                                      }),
                 LauncherError);
    for (const char* name : {"audio", "data", "music"}) EXPECT_TRUE(Pack(name) == old_[name]) << name;
    EXPECT_FALSE(fs::exists(dir_ / "temp/music.patched"));
    EXPECT_NE(status_.Errors().Text().find((dir_ / "temp/music.zip").string()), std::string::npos)
        << status_.Errors().Text();
    EXPECT_EQ(status_.Errors().Text().rfind(getL("UPDATE_ERROR_MSG"), 0), 0u) << status_.Errors().Text();
    EXPECT_NE(status_.State(), UPDATE_CANCELED);
}

INSTANTIATE_TEST_SUITE_P(Cases, WholePackFaults,
                         ::testing::Values(
                             // The pack's bytes are stored (random data does not shrink): one
                             // flipped byte in the middle is a CRC mismatch found only at the end.
                             WholePackFault{"BytesGarbled",
                                            [](const fs::path& archive) {
                                                std::string bytes = ReadFile(archive);
                                                bytes[bytes.size() / 2] = static_cast<char>(~bytes[bytes.size() / 2]);
                                                WriteFile(archive, bytes);
                                            },
                                            {}},
                             // Neither reader opens it: the size query goes on without it, then
                             // the player retries with our reader and gives up.
                             WholePackFault{"ArchiveCutInHalf",
                                            [](const fs::path& archive) {
                                                std::string bytes = ReadFile(archive);
                                                WriteFile(archive, bytes.substr(0, bytes.size() / 2));
                                            },
                                            {kDialogDismissed, kDialogRetry, kDialogDismissed}}),
                         [](const auto& naming) { return std::string(naming.param.name); });

// When the archive code meets trouble, the stage asks the player, naming the
// archive and the step (the numbers support staff know); Exit cancels the
// run there and then. Each case damages music.zip, the archive of the pack
// fetched whole.
struct ArchiveDialog {
    const char* name;
    std::function<void(const fs::path& archive)> damage;
    std::vector<int> answers;  // the last is Exit
    std::vector<int> lines;    // of the dialogs shown, in order
};

void PrintTo(const ArchiveDialog& dialog, std::ostream* out) { *out << dialog.name; }

class ArchiveDialogs : public PatchStages, public ::testing::WithParamInterface<ArchiveDialog> {
protected:
    ArchiveDialogs() { question_ = captioned_; }

    std::shared_ptr<CaptionedQuestion> captioned_ = std::make_shared<CaptionedQuestion>();
};

TEST_P(ArchiveDialogs, ExitCancelsTheRun) {
    auto worker = CheckedWorker();
    const fs::path archive = dir_ / "temp/music.zip";
    GetParam().damage(archive);
    question_->Script(GetParam().answers);

    EXPECT_NO_THROW(worker->PatchInstall().ExtractUpdate());
    std::vector<std::string> expected;
    for (int line : GetParam().lines) expected.push_back(ArchiveDialogText(line, archive));
    EXPECT_EQ(question_->Messages(), expected);
    EXPECT_EQ(captioned_->captions, std::vector<std::string>(expected.size(), getL("Error")));
    EXPECT_EQ(status_.GetState().state, UPDATE_CANCELED);
    EXPECT_EQ(status_.GetState().progress, -1);
    EXPECT_FALSE(fs::exists(dir_ / "temp/music.patched"));
}

INSTANTIATE_TEST_SUITE_P(Cases, ArchiveDialogs,
                         ::testing::Values(
                             // Asked while the sizes are summed: Retry asks again.
                             ArchiveDialog{"SizeOfAMissingArchive",
                                           [](const fs::path& archive) { fs::remove(archive); },
                                           {kDialogRetry, kDialogExit},
                                           {1548, 1548}},
                             ArchiveDialog{"LibzipRefuses", PutStubInFront, {kDialogExit}, {1670}},
                             // A dismissed size question leaves the archive out of the total; then
                             // neither reader opens it.
                             ArchiveDialog{"NeitherReaderOpens",
                                           [](const fs::path& archive) { WriteFile(archive, RandomBytes(3000, 4)); },
                                           {kDialogDismissed, kDialogRetry, kDialogRetry, kDialogExit},
                                           {1548, 1670, 1698, 1698}},
                             // The pack's bytes are stored: one flipped byte fails its CRC-32 in
                             // our reader every time it is written.
                             ArchiveDialog{"EntryFailsInTheFallback",
                                           [](const fs::path& archive) {
                                               std::string bytes = ReadFile(archive);
                                               bytes[bytes.size() / 2] = static_cast<char>(~bytes[bytes.size() / 2]);
                                               WriteFile(archive, bytes);
                                               PutStubInFront(archive);
                                           },
                                           {kDialogRetry, kDialogRetry, kDialogExit},
                                           {1670, 1799, 1799}}),
                         [](const auto& naming) { return std::string(naming.param.name); });

// The same on a full disk: 16 KiB cuts the whole pack (30000 bytes) short
// while the small deltas still fit. The pass runs in a child, which checks
// the files and reports.
TEST_F(PatchStages, FullDiskDuringExtractionKeepsTheOldPack) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    old_["music"] = RandomBytes(30000, 7);
    WriteFile(dir_ / "packs/music.so", old_["music"]);
    auto worker = CheckedWorker();
    auto runPassOnAFullDisk = [&] {
        bool failed = false;
        try {
            FullDisk full(16 * 1024);
            ReportingStageErrors(status_.Errors(), [&] {
                worker->PatchInstall().ExtractUpdate();
                worker->PatchInstall().InstallUpdate();
                worker->PatchInstall().FinalizeUpdate();
            });
        } catch (const LauncherError&) {
            failed = true;
        }
        bool kept = Pack("music") == old_["music"] && Pack("data") == old_["data"] && Pack("audio") == old_["audio"];
        bool noLeftover = !fs::exists(dir_ / "temp/music.patched");
        std::fprintf(stderr, "failed=%d kept=%d noLeftover=%d\n%s\n", failed, kept, noLeftover,
                     status_.Errors().Text().c_str());
        std::_Exit(failed && kept && noLeftover ? 0 : 1);
    };
    EXPECT_EXIT(runPassOnAFullDisk(), ::testing::ExitedWithCode(0), "failed=1 kept=1 noLeftover=1");
}

// A whole pack left in the temporary folder by an earlier run is not what
// this pass's archive holds; it must not be moved in just because it is there.
TEST_F(PatchStages, LeftoverWholePackIsNeverMovedIn) {
    old_["music"] = RandomBytes(30000, 7);
    WriteFile(dir_ / "packs/music.so", old_["music"]);
    auto worker = CheckedWorker();
    WriteFile(dir_ / "work/other.bin", "not the pack");
    fs::remove(dir_ / "temp/music.zip");
    RunTool("/usr/bin/zip", {"-q", (dir_ / "temp/music.zip").string(), "other.bin"}, dir_ / "work");
    WriteFile(dir_ / "temp/music.patched", RandomBytes(30000, 8));  // cut short or stale: nobody knows

    worker->PatchInstall().ExtractUpdate();
    worker->PatchInstall().InstallUpdate();
    EXPECT_THROW(ReportingStageErrors(status_.Errors(), [&] { worker->PatchInstall().FinalizeUpdate(); }),
                 LauncherError);
    EXPECT_EQ(status_.Errors().Code(), 1510);
    EXPECT_TRUE(Pack("music") == old_["music"]);
}

class Resources : public WorkerFixture {
protected:
    void SetUp() override {
        WorkerFixture::SetUp();
        settings_.GamePacksNames = {"resources"};
        MakePack({{"textures/wall.txt", "wall"}});
        ServeAnswers([](const std::string&) { return "ACTUAL!"; });
    }

    // The resources pack with these files below packs/res/.
    void MakePack(const std::map<std::string, std::string>& files) {
        fs::remove_all(dir_ / "work");
        for (const auto& [name, bytes] : files) WriteFile(dir_ / "work/packs/res" / name, bytes);
        fs::create_directories(dir_ / "packs");
        fs::remove(dir_ / "packs/resources.so");
        RunTool("/usr/bin/zip", {"-q", "-r", (dir_ / "packs/resources.so").string(), "packs"}, dir_ / "work");
    }

    std::map<std::string, std::string> Unpacked() const {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(dir_ / "packs/res")) {
            if (entry.is_regular_file())
                files[fs::relative(entry.path(), dir_ / "packs/res").string()] = ReadFile(entry.path());
        }
        return files;
    }

    // Only the packs, the live resources and the marker: no staging or old copy.
    std::set<std::string> PacksFolder() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_ / "packs")) names.insert(entry.path().filename().string());
        return names;
    }
};

const std::map<std::string, std::string> kWall = {{"textures/wall.txt", "wall"}};
const std::set<std::string> kClean = {".res.source", "res", "resources.so"};

TEST_F(Resources, MissingFolderIsUnpackedFromTheResourcePack) {
    MakeWorker()->UpdatePacks();
    EXPECT_EQ(ReadFile(dir_ / "packs/res/textures/wall.txt"), "wall");
    EXPECT_EQ(PacksFolder(), kClean);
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

TEST_F(Resources, FolderFromThisPackIsLeftAloneWhenNothingChanged) {
    MakeWorker()->UpdatePacks();
    WriteFile(dir_ / "packs/res/local.txt", "kept");
    fs::create_directories(dir_ / "packs/.res.old/textures");  // a run stopped before its clean-up
    MakeWorker()->UpdatePacks();
    EXPECT_EQ(ReadFile(dir_ / "packs/res/local.txt"), "kept");
    EXPECT_EQ(PacksFolder(), kClean);
}

// What a run that stopped part-way through the resources may leave behind.
// Whatever it is, the next run, with no pack to update, must end with the
// resources of the pack as it is, exactly, and nothing else beside them.
struct Interruption {
    const char* name;
    std::function<void(const fs::path& packs)> leave;
};

void PrintTo(const Interruption& interruption, std::ostream* out) { *out << interruption.name; }

class InterruptedResources : public Resources, public ::testing::WithParamInterface<Interruption> {};

TEST_P(InterruptedResources, NextRunUnpacksThemAgain) {
    MakePack({{"textures/wall.txt", "wall"}, {"textures/floor.txt", "floor"}, {"readme.txt", "version 2"}});
    GetParam().leave(dir_ / "packs");
    MakeWorker()->UpdatePacks();
    EXPECT_EQ(Unpacked(),
              (std::map<std::string, std::string>{
                  {"textures/wall.txt", "wall"}, {"textures/floor.txt", "floor"}, {"readme.txt", "version 2"}}));
    EXPECT_EQ(PacksFolder(), kClean);
}

INSTANTIATE_TEST_SUITE_P(Cases, InterruptedResources,
                         ::testing::Values(
                             // Unpacked in place, stopped after the first file, the second cut short.
                             Interruption{"StoppedUnpackingInPlace",
                                          [](const fs::path& packs) {
                                              WriteFile(packs / "res/textures/floor.txt", "floor");
                                              WriteFile(packs / "res/textures/wall.txt", "wa");
                                          }},
                             // The old version in place, its marker already gone, the copy half made.
                             Interruption{"StoppedWhileStaging",
                                          [](const fs::path& packs) {
                                              WriteFile(packs / "res/readme.txt", "version 1");
                                              WriteFile(packs / "res/textures/old.txt", "old");
                                              WriteFile(packs / ".res.staging/packs/res/textures/floor.txt", "fl");
                                          }},
                             // Between the two renames of a swap that could not be done in one step.
                             Interruption{"StoppedBetweenTheRenames",
                                          [](const fs::path& packs) {
                                              WriteFile(packs / ".res.old/readme.txt", "version 1");
                                              WriteFile(packs / ".res.staging/packs/res/readme.txt", "version 2");
                                          }},
                             // A complete folder, but from another version of the pack.
                             Interruption{"MarkerOfAnotherPack",
                                          [](const fs::path& packs) {
                                              WriteFile(packs / "res/readme.txt", "version 1");
                                              WriteFile(packs / ".res.source", "1234 0ABCDEF0\n");
                                          }}),
                         [](const auto& naming) { return std::string(naming.param.name); });

TEST_F(Resources, FailedUnpackingKeepsTheOldFolderAndIsRetriedNextRun) {
    MakeWorker()->UpdatePacks();
    const std::string good = ReadFile(dir_ / "packs/resources.so");
    MakePack({{"textures/wall.txt", "wall"}, {"noise.bin", RandomBytes(30000, 5)}});
    const std::string next = ReadFile(dir_ / "packs/resources.so");
    std::string damaged = next;
    const std::size_t at = damaged.find(RandomBytes(30000, 5).substr(0, 64)) + 1000;  // inside the stored noise
    damaged[at] = static_cast<char>(~damaged[at]);
    WriteFile(dir_ / "packs/resources.so", damaged);

    EXPECT_THROW(ReportingStageErrors(status_.Errors(), [&] { MakeWorker()->UpdatePacks(); }), LauncherError);
    EXPECT_NE(status_.Errors().Text().find("noise.bin"), std::string::npos) << status_.Errors().Text();
    EXPECT_EQ(Unpacked(), kWall);
    EXPECT_EQ(PacksFolder(), (std::set<std::string>{"res", "resources.so"}));

    status_.Errors().Clear();
    WriteFile(dir_ / "packs/resources.so", next);
    MakeWorker()->UpdatePacks();
    EXPECT_EQ(Unpacked(), (std::map<std::string, std::string>{{"textures/wall.txt", "wall"},
                                                              {"noise.bin", RandomBytes(30000, 5)}}));
    EXPECT_EQ(PacksFolder(), kClean);
}

TEST_F(Resources, ExitInAnArchiveDialogCancelsAndKeepsTheOldFolder) {
    MakeWorker()->UpdatePacks();
    MakePack({{"textures/wall.txt", "wall"}, {"textures/floor.txt", "floor"}});
    const fs::path pack = dir_ / "packs/resources.so";
    PutStubInFront(pack);
    question_->Script({kDialogExit});

    EXPECT_NO_THROW(MakeWorker()->UpdatePacks());
    EXPECT_EQ(question_->Messages(), std::vector<std::string>{ArchiveDialogText(1670, pack)});
    EXPECT_EQ(status_.GetState().state, UPDATE_CANCELED);
    EXPECT_EQ(Unpacked(), kWall);
    EXPECT_EQ(PacksFolder(), (std::set<std::string>{"res", "resources.so"}));
}

// A write that fails (a full disk, in a child) leaves the old folder, and the
// next run, with room again, unpacks once more.
TEST_F(Resources, FullDiskKeepsTheOldFolderAndIsRetriedNextRun) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    MakeWorker()->UpdatePacks();
    const std::map<std::string, std::string> next = {{"textures/wall.txt", "wall"}, {"big.bin", RandomBytes(40000, 6)}};
    MakePack(next);
    auto twoRuns = [&] {
        bool failed = false;
        try {
            FullDisk full(16 * 1024);
            MakeWorker()->UpdatePacks();
        } catch (const LauncherError&) {
            failed = true;
        }
        bool oldKept = Unpacked() == kWall;
        MakeWorker()->UpdatePacks();
        bool redone = Unpacked() == next && PacksFolder() == kClean;
        std::fprintf(stderr, "failed=%d oldKept=%d redone=%d\n", failed, oldKept, redone);
        std::_Exit(failed && oldKept && redone ? 0 : 1);
    };
    EXPECT_EXIT(twoRuns(), ::testing::ExitedWithCode(0), "failed=1 oldKept=1 redone=1");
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
        return Prerequisite{
            dir_ / "runtime-probe", server_.url("/runtime.pkg"), sha256, {"/Q", "{folder}"}, "setup", {"/silent"}};
    }
    std::string package_;
};

TEST_F(Prerequisites, PackageWithTheWrongDigestIsDeletedAndNeverRun) {
    options_.prerequisites = {Runtime(std::string(64, '0'))};
    MakeWorker()->Prerequisites().InstallPrerequisites();
    EXPECT_FALSE(fs::exists(dir_ / "installed"));
    EXPECT_TRUE(fs::is_empty(dir_ / "tmp"));
    EXPECT_EQ(status_.State(), DOWNLOAD_DIRECTX);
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
    MakeWorker()->Prerequisites().InstallPrerequisites();
    EXPECT_EQ(ReadFile(dir_ / "installed"), "installed\n");
    EXPECT_TRUE(fs::is_empty(dir_ / "tmp"));
    EXPECT_EQ(status_.State(), INSTALL_DIRECTX);
    EXPECT_EQ(status_.SizeText(), " 0MegaByte/0MegaByte");
}

TEST_F(Prerequisites, PresentProbeFileMeansNothingToInstall) {
    WriteFile(dir_ / "runtime-probe", "");
    options_.prerequisites = {Runtime("")};
    MakeWorker()->Prerequisites().InstallPrerequisites();
    EXPECT_TRUE(server_.requestsFor("/runtime.pkg").empty());
    EXPECT_EQ(status_.State(), CHECK_DIRECTX);
}

}  // namespace
}  // namespace launcher::testing
