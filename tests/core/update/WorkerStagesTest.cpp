#include <sys/stat.h>

#include "WorkerFixture.h"
#include "core/status/UpdateStatus.h"
#include "core/trace/ErrorReport.h"

namespace launcher::testing {
namespace {

using Stages = WorkerFixture;

TEST_F(Stages, PackAnswersGiveTheirResults) {
    std::string answer;
    ServeAnswers([&](const std::string&) { return answer; });
    server_.serveBytes("/patch/stored.00000000.torrent", "d4:infoe");
    WriteFile(dir_ / "temp/local.00000000.torrent", "d4:infoe");
    auto worker = MakeWorker();
    struct Case { std::string answer, pack; int result; };
    const Case cases[] = {
        {"ACTUAL!", "data", 0},      {"UPDATE!", "local", 1},   {"UPDATE!", "stored", 1},
        {"UPDATE!", "nowhere", 2},   {"CORRUPTED!", "data", 2}, {"1", "data", 3},
    };
    for (const Case& c : cases) {
        answer = c.answer;
        EXPECT_EQ(worker->CheckPackTopicality(c.pack), c.result) << c.answer << " " << c.pack;
    }
    EXPECT_EQ(QueriesSeen().front(), "Pack;data;00000000");
}

TEST_F(Stages, UnsupportedUnknownAndFailedAnswersRaise) {
    std::string answer;
    ServeAnswers([&](const std::string&) { return answer; });
    server_.serveStatus("/down/info.php", 500);
    auto worker = MakeWorker();
    struct Case { std::string answer; const char* reportStart; };
    const Case cases[] = {{"UNSUPPORTED!", "(003)"}, {"actual!", "(001)"}, {"ERROR!", "(001)"}};
    for (const Case& c : cases) {
        ResetErrorReportForTesting();
        answer = c.answer;
        EXPECT_THROW(worker->CheckPackTopicality("data"), LauncherError);
        EXPECT_EQ(ErrorReport().rfind(c.reportStart, 0), 0u) << c.answer;
    }
    ResetErrorReportForTesting();
    settings_.currentUpdateUrl = server_.url("/down/");
    EXPECT_THROW(MakeWorker()->CheckLauncherVersion(), LauncherError);
    EXPECT_EQ(ErrorReport().rfind("(001)", 0), 0u);
}

TEST_F(Stages, UnreachableServerAsksOrFailsByTheProbe) {
    settings_.currentUpdateUrl = ClosedPortUrl("/");
    pingResult_ = 12;  // the internet answers: only the update server is down
    EXPECT_EQ(MakeWorker()->CheckPackTopicality("data"), 3);
    EXPECT_EQ(CurrentState(), UPDATE_FAILED);
    EXPECT_TRUE(question_->Messages().empty());

    pingResult_ = -1;  // no internet at all: the player chooses
    question_->Script({kDialogRetry, kDialogExit});
    EXPECT_EQ(MakeWorker()->CheckLauncherVersion(), 1);
    EXPECT_EQ(CurrentState(), UPDATE_CANCELED);
    auto messages = question_->Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_NE(messages[0].find("(001)"), std::string::npos);
    EXPECT_NE(messages[0].find("\r\n" + settings_.currentUpdateUrl + "info.php?0.0.0.0;Launcher"), std::string::npos);
}

TEST_F(Stages, ClientWithoutVersionIsOutdatedWithoutAsking) {
    ServeAnswers([](const std::string&) { return "1"; });
    EXPECT_EQ(MakeWorker()->CheckClientVersion(), 0);
    EXPECT_TRUE(QueriesSeen().empty());
    EXPECT_EQ(MakeWorker()->CheckLauncherVersion(), 1);
    EXPECT_EQ(QueriesSeen(), std::vector<std::string>{"0.0.0.0;Launcher"});
}

TEST_F(Stages, DeletePackKeepsOtherPacksAndKeptNames) {
    for (const char* name : {"data.0A0B0C0D.torrent", "data.11111111.zip", "data.zip", "data.torrent",
                             "database.zip", "database.11111111.torrent", "data"}) {
        WriteFile(dir_ / "temp" / name, "x");
    }
    ::chmod((dir_ / "temp/data.11111111.zip").c_str(), 0444);
    MakeWorker()->DeletePack("data", {"0A0B0C0D", "data.zip"});
    std::set<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir_ / "temp")) left.insert(entry.path().filename());
    EXPECT_EQ(left, (std::set<std::string>{"data.0A0B0C0D.torrent", "data.zip", "database.zip",
                                           "database.11111111.torrent"}));
}

TEST_F(Stages, CorruptedListMatchesPacksIgnoringCase) {
    settings_.GamePacksNames = {"data", "Audio", "../evil", "sub/pack", "res\\x"};
    WriteFile(dir_ / "game/corrupted", "AUDIO\r\nunknown\r\nDATA\n../EVIL\n");
    auto worker = MakeWorker();
    worker->LoadCorruptedList();
    EXPECT_EQ(worker->CorruptedPacks(), (std::set<std::string>{"Audio", "data"}));
    worker->DeleteCorruptedList();
    EXPECT_FALSE(std::filesystem::exists(dir_ / "game/corrupted"));
}

TEST_F(Stages, ChecksumPassMarksMissingPacksAndSkipsUnsafeNames) {
    settings_.GamePacksNames = {"data", "missing", "../outside"};
    settings_.PackAdlerFillSize = 4;
    settings_.PackAdlerVoidSize = 4;
    WriteFile(dir_ / "packs/data.so", "abcdXXXXef");
    WriteFile(dir_ / "outside.so", "never read");
    auto worker = MakeWorker();
    worker->CalculateClientAdler32();
    EXPECT_EQ(worker->CorruptedPacks(), std::set<std::string>{"missing"});
    ASSERT_EQ(worker->Checksums().size(), 1u);
    // Adler-32 from seed 0 over "abcd" then "ef".
    EXPECT_EQ(worker->Checksums().at("data"), 0x08180255u);
    EXPECT_EQ(CurrentState(), CLIENT_CHECKING);
}

TEST_F(Stages, UnreadablePackAsksRetryOrExit) {
    settings_.GamePacksNames = {"data"};
    // A pack that exists but cannot be read, even by root.
    std::filesystem::create_directories(dir_ / "packs");
    std::filesystem::create_symlink("/proc/self/mem", dir_ / "packs/data.so");
    question_->Script({kDialogRetry, kDialogExit});
    MakeWorker()->CalculateClientAdler32();
    EXPECT_EQ(question_->Messages().size(), 2u);
    EXPECT_EQ(CurrentState(), UPDATE_CANCELED);
    EXPECT_EQ(ErrorCode(), -1);  // asking is not failing: no error code is taken
}

TEST_F(Stages, LauncherUpdaterNeedsSizeAndValidSignature) {
    settings_.UpdaterFilename = "Update";
    const std::string updater(100000, 'u');
    server_.serveWithoutLength("/patch/Update", updater);
    EXPECT_THROW(MakeWorker()->DownloadLauncherUpdater(), LauncherError);
    EXPECT_EQ(ErrorReport().rfind("(008)", 0), 0u);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "Update"));

    settings_.PatchStoreUrl = "bad/";
    ServeSigned("/bad/Update", updater, false);
    ResetErrorReportForTesting();
    EXPECT_THROW(MakeWorker()->DownloadLauncherUpdater(), LauncherError);
    EXPECT_EQ(ErrorReport().rfind("(009)", 0), 0u);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "Update"));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "Update.download"));

    // No signature published, and a body cut short: both refused, nothing kept.
    server_.serveBytes("/unsigned/Update", updater);
    server_.serveCutShort("/short/Update", updater.substr(0, 5000), 95000);
    server_.serveBytes("/short/Update.sig", "");
    for (const char* store : {"unsigned/", "short/"}) {
        settings_.PatchStoreUrl = store;
        ResetErrorReportForTesting();
        EXPECT_THROW(MakeWorker()->DownloadLauncherUpdater(), LauncherError) << store;
        EXPECT_EQ(ErrorReport().rfind("(009)", 0), 0u) << store;
        EXPECT_FALSE(std::filesystem::exists(dir_ / "Update")) << store;
        EXPECT_FALSE(std::filesystem::exists(dir_ / "Update.download")) << store;
    }

    settings_.PatchStoreUrl = "good/";
    ServeSigned("/good/Update", updater, true);
    MakeWorker()->DownloadLauncherUpdater();
    EXPECT_EQ(ReadFile(dir_ / "Update"), updater);
    EXPECT_EQ(::access((dir_ / "Update").c_str(), X_OK), 0);
    EXPECT_EQ(CurrentState(), LAUNCHER_DOWNLOADING);
    EXPECT_EQ(updateStatus().GetState().progress, 100);
}

TEST_F(Stages, CancelDuringUpdaterDownloadRemovesThePartialFile) {
    settings_.UpdaterFilename = "Update";
    server_.serveSlowly("/patch/Update", std::string(200000, 'u'), 20, std::chrono::milliseconds(50));
    auto worker = MakeWorker();
    std::thread canceller([] {
        while (CurrentState() != LAUNCHER_DOWNLOADING) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        updateStatus().SetCancel(true);
    });
    EXPECT_THROW(worker->DownloadLauncherUpdater(), UpdateCanceled);
    canceller.join();
    EXPECT_FALSE(std::filesystem::exists(dir_ / "Update"));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "Update.download"));
}

TEST_F(Stages, RefusedClientDownloadKeepsTheOldClient) {
    WriteFile(dir_ / "game/Varnel.exe", "old client");
    ServeSigned("/patch/Varnel.exe", "new client", false);
    EXPECT_THROW(MakeWorker()->DownloadClientUpdater(), LauncherError);
    EXPECT_EQ(ErrorReport().rfind("(011)", 0), 0u);
    EXPECT_EQ(ReadFile(dir_ / "game/Varnel.exe"), "old client");

    settings_.PatchStoreUrl = "signed/";
    ServeSigned("/signed/Varnel.exe", "new client", true);
    MakeWorker()->DownloadClientUpdater();
    EXPECT_EQ(ReadFile(dir_ / "game/Varnel.exe"), "new client");
}

}  // namespace
}  // namespace launcher::testing
