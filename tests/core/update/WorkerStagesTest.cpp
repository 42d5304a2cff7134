/*
 * Runs the update worker's stages one at a time, mostly by direct calls on the test's own thread,
 * and checks the verdict, the published state, the error report and the files left on disk. A test
 * sets up settings_, options_, the server's answers and the signed release first, then calls
 * MakeWorker and the stage under test. Stages that download or compare against the release need
 * LoadRelease on that same worker beforehand. Failing stages are wrapped in ReportingStageErrors,
 * so a test sees both the thrown LauncherError and the text gathered in status_.Errors(). That
 * error store is shared by the workers of a test, which is why it is cleared between cases.
 */
#include <sys/stat.h>

#include "WorkerFixture.h"
#include "core/status/UpdateStatus.h"
#include "core/trace/ErrorReport.h"
#include "core/trace/Log.h"
#include "platform/Processes.h"

namespace launcher::testing {
namespace {

using Stages = WorkerFixture;

// Maps the server's words to verdicts when no release is loaded. "UPDATE!" alone does not give a
// patch: a torrent named after the pack and its present checksum must also exist, either in temp
// ("local") or in the patch store ("stored"). With neither ("nowhere") the whole pack is needed.
TEST_F(Stages, PackAnswersGiveTheirResults) {
    std::string answer;
    // The handler holds `answer` by reference, so assigning to it changes what the next question
    // gets without registering a new handler.
    ServeAnswers([&](const std::string&) { return answer; });
    server_.serveBytes("/patch/stored.00000000.torrent", "d4:infoe");
    WriteFile(dir_ / "temp/local.00000000.torrent", "d4:infoe");
    auto worker = MakeWorker();
    struct Case {
        std::string answer, pack;
        PackVerdict result;
    };
    // "1" is a proper reply to a version question but not to a pack question, so it counts as no
    // answer instead of raising an error.
    const Case cases[] = {
        {"ACTUAL!", "data", PackVerdict::kCurrent},  {"UPDATE!", "local", PackVerdict::kPatch},
        {"UPDATE!", "stored", PackVerdict::kPatch},  {"UPDATE!", "nowhere", PackVerdict::kWhole},
        {"CORRUPTED!", "data", PackVerdict::kWhole}, {"1", "data", PackVerdict::kNoAnswer},
    };
    for (const Case& c : cases) {
        answer = c.answer;
        EXPECT_EQ(worker->PackCheck().CheckPackTopicality(c.pack), c.result) << c.answer << " " << c.pack;
    }
    // The checksum field is eight hex digits. It is all zeros here because no checksum pass ran
    // before the question.
    EXPECT_EQ(QueriesSeen().front(), "Pack;data;00000000");
}

// Answers that must end the stage with an error. Words are matched with their case, so "actual!"
// is as unknown as any other text and gives (001), while only "UNSUPPORTED!" gives (003).
TEST_F(Stages, UnsupportedUnknownAndFailedAnswersRaise) {
    std::string answer;
    ServeAnswers([&](const std::string&) { return answer; });
    server_.serveStatus("/down/info.php", 500);
    auto worker = MakeWorker();
    struct Case {
        std::string answer;
        const char* reportStart;
    };
    const Case cases[] = {{"UNSUPPORTED!", "(003)"}, {"actual!", "(001)"}, {"ERROR!", "(001)"}};
    for (const Case& c : cases) {
        // An error code left from the previous row would keep the next message out of the report,
        // and the check on how the text starts would then fail.
        status_.Errors().Clear();
        answer = c.answer;
        EXPECT_THROW(ReportingStageErrors(status_.Errors(), [&] { worker->PackCheck().CheckPackTopicality("data"); }),
                     LauncherError);
        // rfind with position 0 can match only at the very start, so a result of 0 means the
        // report begins with this code.
        EXPECT_EQ(status_.Errors().Text().rfind(c.reportStart, 0), 0u) << c.answer;
    }
    status_.Errors().Clear();
    // Moves the base address to the folder whose info.php returns status 500. A server that is
    // reached but fails must raise an error, unlike one that cannot be reached, which the next
    // test covers.
    settings_.currentUpdateUrl = server_.url("/down/");
    EXPECT_THROW(ReportingStageErrors(status_.Errors(), [&] { MakeWorker()->SelfUpdate().CheckLauncherVersion(); }),
                 LauncherError);
    EXPECT_EQ(status_.Errors().Text().rfind("(001)", 0), 0u);
}

// When no connection can be made, the ping result decides. A reply from the internet (12) fails
// the run without troubling the player; no reply (-1) opens the Retry or Exit question.
TEST_F(Stages, UnreachableServerAsksOrFailsByTheProbe) {
    settings_.currentUpdateUrl = ClosedPortUrl("/");
    pingResult_ = 12;  // the internet answers: only the update server is down
    // The stage returns normally here instead of throwing, so a caller has to look at the state as
    // well as the verdict.
    EXPECT_EQ(MakeWorker()->PackCheck().CheckPackTopicality("data"), PackVerdict::kNoAnswer);
    EXPECT_EQ(status_.State(), UPDATE_FAILED);
    EXPECT_TRUE(question_->Messages().empty());

    pingResult_ = -1;  // no internet at all: the player chooses
    question_->Script({kDialogRetry, kDialogExit});
    // Retry asks the server again, which fails again and brings the second question; Exit then
    // cancels. The verdict after Exit is still kCurrent, so only UPDATE_CANCELED shows that
    // nothing was confirmed.
    EXPECT_EQ(MakeWorker()->SelfUpdate().CheckLauncherVersion(), VersionVerdict::kCurrent);
    EXPECT_EQ(status_.State(), UPDATE_CANCELED);
    auto messages = question_->Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_NE(messages[0].find("(001)"), std::string::npos);
    // The message carries the full address of the failed question on a line of its own, after a
    // carriage return and line feed.
    EXPECT_NE(messages[0].find("\r\n" + settings_.currentUpdateUrl + "info.php?0.0.0.0;Launcher"), std::string::npos);
}

// A client whose version cannot be read is outdated at once, though the server would have answered
// "1". The launcher check differs: without a version it still asks, as 0.0.0.0.
TEST_F(Stages, ClientWithoutVersionIsOutdatedWithoutAsking) {
    ServeAnswers([](const std::string&) { return "1"; });
    EXPECT_EQ(MakeWorker()->Client().CheckClientVersion(), VersionVerdict::kOutdated);
    EXPECT_TRUE(QueriesSeen().empty());
    EXPECT_EQ(MakeWorker()->SelfUpdate().CheckLauncherVersion(), VersionVerdict::kCurrent);
    EXPECT_EQ(QueriesSeen(), std::vector<std::string>{"0.0.0.0;Launcher"});
}

TEST_F(Stages, DeletePackKeepsOtherPacksAndKeptNames) {
    // The dot after the pack name sets the boundary: "data." takes in data.torrent but not
    // database.zip. The bare name "data" belongs to the pack too and is deleted.
    for (const char* name : {"data.0A0B0C0D.torrent", "data.11111111.zip", "data.zip", "data.torrent", "database.zip",
                             "database.11111111.torrent", "data"}) {
        WriteFile(dir_ / "temp" / name, "x");
    }
    ::chmod((dir_ / "temp/data.11111111.zip").c_str(), 0444);
    // The keep list takes two forms: a checksum, which saves data.0A0B0C0D.torrent, and a full
    // file name, which saves data.zip. The read-only data.11111111.zip matches neither and must go
    // despite its mode.
    MakeWorker()->PackCheck().DeletePack("data", {"0A0B0C0D", "data.zip"});
    std::set<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir_ / "temp")) left.insert(entry.path().filename());
    EXPECT_EQ(left, (std::set<std::string>{"data.0A0B0C0D.torrent", "data.zip", "database.zip",
                                           "database.11111111.torrent"}));
}

// One pass over several packs: each verdict clears its own pack's files and
// no other's, however the packs' names begin alike.
TEST_F(Stages, PackVerdictsClearEachPacksOwnFiles) {
    // The semicolons on both sides make the match cover the whole name; a search for "music" alone
    // would also catch the question about musicbox.
    ServeAnswers([](const std::string& query) {
        if (query.find(";data;") != std::string::npos) return "ACTUAL!";
        return query.find(";music;") != std::string::npos ? "UPDATE!" : "CORRUPTED!";
    });
    settings_.GamePacksNames = {"data", "music", "musicbox"};
    // What stays depends on the verdict. The outdated music keeps the patch files for its present
    // checksum 00000000, and the corrupted musicbox keeps its whole zip, which the new download
    // can use.
    const std::set<std::string> kept = {
        "data.zip",     "data.torrent",        "data.00000000.patch", "music.00000000.zip", "music.00000000.torrent",
        "musicbox.zip", "musicbox.000000.part"};
    // The whole-pack files of music go because a patch is coming, and files for checksum 11111111
    // go because the packs here stand at 00000000. Clearing music must not reach the names that
    // begin with musicbox.
    const std::set<std::string> deleted = {"data.11111111.torrent", "music.zip",        "music.torrent",
                                           "music.11111111.zip",    "musicbox.torrent", "musicbox.11111111.zip"};
    for (const std::set<std::string>* names : {&kept, &deleted})
        for (const std::string& name : *names) WriteFile(dir_ / "temp" / name, "x");
    auto worker = MakeWorker();
    // The result is false as soon as some pack is not current. The local music.00000000.torrent is
    // what makes "UPDATE!" a patch here, so music lands in `outdated` and musicbox in `corrupted`.
    EXPECT_FALSE(worker->PackCheck().CheckPacksActuality());
    std::set<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir_ / "temp")) left.insert(entry.path().filename());
    EXPECT_EQ(left, kept);
    EXPECT_EQ(worker->Context().outdated, std::set<std::string>{"music"});
    EXPECT_EQ(worker->Context().corrupted, std::set<std::string>{"musicbox"});
}

// The list may mix line endings and letter case. Matches are stored in the spelling of the
// settings ("Audio", not "AUDIO"), unknown names are dropped, and a name that climbs out of the
// folder is refused even though settings and list agree on it.
TEST_F(Stages, CorruptedListMatchesPacksIgnoringCase) {
    settings_.GamePacksNames = {"data", "Audio", "../evil", "sub/pack", "res\\x"};
    WriteFile(dir_ / "game/corrupted", "AUDIO\r\nunknown\r\nDATA\n../EVIL\n");
    auto worker = MakeWorker();
    worker->PackCheck().LoadCorruptedList();
    EXPECT_EQ(worker->Context().corrupted, (std::set<std::string>{"Audio", "data"}));
    worker->PackCheck().DeleteCorruptedList();
    EXPECT_FALSE(std::filesystem::exists(dir_ / "game/corrupted"));
}

// The checksum covers only part of a pack: it reads PackAdlerFillSize bytes, skips
// PackAdlerVoidSize bytes, and repeats. With 4 and 4, "abcdXXXXef" yields "abcd", skips "XXXX",
// then takes the short rest "ef".
TEST_F(Stages, ChecksumPassMarksMissingPacksAndSkipsUnsafeNames) {
    settings_.GamePacksNames = {"data", "missing", "../outside"};
    settings_.PackAdlerFillSize = 4;
    settings_.PackAdlerVoidSize = 4;
    WriteFile(dir_ / "packs/data.so", "abcdXXXXef");
    WriteFile(dir_ / "outside.so", "never read");
    auto worker = MakeWorker();
    worker->PackCheck().CalculateClientAdler32();
    // The pack named "../outside" is neither marked corrupted nor given a checksum, although
    // packs/../outside.so exists and could be read.
    EXPECT_EQ(worker->Context().corrupted, std::set<std::string>{"missing"});
    ASSERT_EQ(worker->Context().checksums.size(), 1u);
    // Adler-32 from seed 0 over "abcd" then "ef".
    EXPECT_EQ(worker->Context().checksums.at("data"), 0x08180255u);
    EXPECT_EQ(status_.State(), CLIENT_CHECKING);
}

TEST_F(Stages, UnreadablePackAsksRetryOrExit) {
    settings_.GamePacksNames = {"data"};
    // A pack that exists but cannot be read, even by root.
    std::filesystem::create_directories(dir_ / "packs");
    // Opening this file succeeds, but a read from its start fails because nothing is mapped at
    // address zero, so the error arises while reading and not as a missing pack.
    std::filesystem::create_symlink("/proc/self/mem", dir_ / "packs/data.so");
    question_->Script({kDialogRetry, kDialogExit});
    MakeWorker()->PackCheck().CalculateClientAdler32();
    EXPECT_EQ(question_->Messages().size(), 2u);
    EXPECT_EQ(status_.State(), UPDATE_CANCELED);
    EXPECT_EQ(status_.Errors().Code(), -1);  // asking is not failing: no error code is taken
}

// The updater is taken only as the release lists it: in the updater role,
// byte for byte, and newer than the running launcher.
TEST_F(Stages, LauncherUpdaterMustBeTheReleasesNewerUpdater) {
    settings_.UpdaterFilename = "Update";
    const std::string updater = ReadFile(PROCESS_PROBE_PATH);  // carries version 1.2.3.4
    std::string tampered = updater;
    // Flipping one bit keeps the length as listed, so only a check of the content can notice the
    // change.
    tampered[tampered.size() / 2] ^= 0x20;
    // After List the test serves the file itself, in the way the case needs. A file passed to Add
    // can be fetched with no further step, as good/Update shows below.
    release_.List(ReleaseRole::kUpdater, "nolength/Update", updater);
    server_.serveWithoutLength("/nolength/Update", updater);
    release_.List(ReleaseRole::kUpdater, "bad/Update", updater);
    server_.serveBytes("/bad/Update", tampered);
    server_.serveBytes("/unlisted/Update", updater);
    release_.List(ReleaseRole::kUpdater, "short/Update", updater);
    server_.serveCutShort("/short/Update", updater.substr(0, 5000), updater.size() - 5000);
    release_.List(ReleaseRole::kUpdater, "long/Update", updater);
    server_.serveBytes("/long/Update", updater + "tail");
    // The bytes are genuine and signed, so this case can fail only on the role.
    release_.Add(ReleaseRole::kClient, "client/Update", updater);  // a signed file in another role
    release_.Add(ReleaseRole::kUpdater, "good/Update", updater);
    release_.Publish();

    struct Case {
        const char* store;
        const char* report;  // what the report starts with
    } refused[] = {
        {"nolength/", "(008)"}, {"bad/", "(009)"},  {"unlisted/", "(009)"},
        {"short/", "(009)"},    {"long/", "(009)"}, {"client/", "(009)"},
    };
    // PatchStoreUrl picks the faulty copy, and a new worker is made after each change of settings.
    // A missing length has its own code (008); the other refusals share (009).
    for (const Case& c : refused) {
        settings_.PatchStoreUrl = c.store;
        status_.Errors().Clear();
        auto worker = MakeWorker();
        ASSERT_TRUE(worker->Release().LoadRelease()) << status_.Errors().Text();
        EXPECT_THROW(ReportingStageErrors(status_.Errors(), [&] { worker->SelfUpdate().DownloadLauncherUpdater(); }),
                     LauncherError)
            << c.store;
        EXPECT_EQ(status_.Errors().Text().rfind(c.report, 0), 0u) << c.store << status_.Errors().Text();
        // Neither the final name nor the ".download" name used during the transfer may remain, or
        // a refused file could be taken for an updater later.
        EXPECT_FALSE(std::filesystem::exists(dir_ / "Update")) << c.store;
        EXPECT_FALSE(std::filesystem::exists(dir_ / "Update.download")) << c.store;
    }

    settings_.PatchStoreUrl = "good/";
    // Rollback: the very same signed updater is refused by a launcher that is
    // not older than it.
    WorkerOptions current = options_;
    // The probe now stands in as the running launcher, so both sides are 1.2.3.4. Equal is not
    // newer, and the updater is refused.
    options_.launcherExecutable = PROCESS_PROBE_PATH;
    status_.Errors().Clear();
    auto sameVersion = MakeWorker();
    ASSERT_TRUE(sameVersion->Release().LoadRelease());
    EXPECT_THROW(ReportingStageErrors(status_.Errors(), [&] { sameVersion->SelfUpdate().DownloadLauncherUpdater(); }),
                 LauncherError);
    EXPECT_NE(status_.Errors().Text().find("1.2.3.4 is not newer than this one, 1.2.3.4"), std::string::npos)
        << status_.Errors().Text();
    EXPECT_FALSE(std::filesystem::exists(dir_ / "Update"));

    // Back to the launcher without a version, which any listed version beats.
    options_ = current;
    auto worker = MakeWorker();
    ASSERT_TRUE(worker->Release().LoadRelease());
    worker->SelfUpdate().DownloadLauncherUpdater();
    EXPECT_EQ(ReadFile(dir_ / "Update"), updater);
    // The updater is started as a program, so the finished file must carry the execute permission.
    EXPECT_EQ(::access((dir_ / "Update").c_str(), X_OK), 0);
    EXPECT_EQ(status_.State(), LAUNCHER_DOWNLOADING);
    EXPECT_EQ(status_.GetState().progress, 100);
}

TEST_F(Stages, ReleaseSignedByAnotherKeyReplayedOrExpiredIsRefused) {
    TempDir keys;
    ASSERT_EQ(platform::RunProgram("/usr/bin/openssl", {"genpkey", "-algorithm", "ed25519", "-out", "other.pem"},
                                   keys.path()),
              0);
    std::filesystem::permissions(keys / "other.pem",
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // Sequence 50 becomes the highest accepted one and is written to ReleaseSequences.txt, the
    // mark that later releases are measured against.
    release_.Publish(50);
    ASSERT_TRUE(MakeWorker()->Release().LoadRelease()) << status_.Errors().Text();
    const std::string stored = ReadFile(dir_ / "ReleaseSequences.txt");

    struct Case {
        const char* what;
        std::uint64_t sequence;
        const char* expires;
        std::filesystem::path key;
        const char* reason;
    } cases[] = {
        {"another key", 60, kFarExpiry, keys / "other.pem", "not signed with this launcher's key"},
        {"replayed older release", 49, kFarExpiry, LAUNCHER_DEV_SIGNING_KEY, "older (sequence 49)"},
        {"expired release", 60, "2020-01-01T00:00:00Z", LAUNCHER_DEV_SIGNING_KEY, "expired on 2020-01-01"},
    };
    // Each row spoils one thing only: the key, the sequence (49 is below 50) or the expiry date.
    // The two rows with sequence 60 would pass the sequence check.
    for (const Case& c : cases) {
        release_.Publish(c.sequence, c.expires, c.key);
        status_.Errors().Clear();
        EXPECT_THROW(ReportingStageErrors(status_.Errors(), [&] { MakeWorker()->Release().LoadRelease(); }),
                     LauncherError)
            << c.what;
        EXPECT_NE(status_.Errors().Text().find(c.reason), std::string::npos)
            << c.what << ": " << status_.Errors().Text();
        // A refused release must not move the stored mark. Had either 60 been recorded, the
        // genuine release 50 published after the loop would be refused as older.
        EXPECT_EQ(ReadFile(dir_ / "ReleaseSequences.txt"), stored) << c.what;
    }
    // The same publication again is fine.
    release_.Publish(50);
    EXPECT_TRUE(MakeWorker()->Release().LoadRelease()) << status_.Errors().Text();
}

// The published release is valid and lists this very file; all that is left out is the LoadRelease
// call on the worker.
TEST_F(Stages, NothingIsDownloadedWithoutATrustedRelease) {
    settings_.UpdaterFilename = "Update";
    release_.Add(ReleaseRole::kUpdater, "patch/Update", ReadFile(PROCESS_PROBE_PATH));
    release_.Publish(1, kFarExpiry, LAUNCHER_DEV_SIGNING_KEY);
    // No release loaded: the worker has nothing to measure the file by.
    EXPECT_THROW(ReportingStageErrors(status_.Errors(), [&] { MakeWorker()->SelfUpdate().DownloadLauncherUpdater(); }),
                 LauncherError);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "Update"));
}

TEST_F(Stages, CancelDuringUpdaterDownloadRemovesThePartialFile) {
    settings_.UpdaterFilename = "Update";
    const std::string updater = ReadFile(PROCESS_PROBE_PATH);
    release_.List(ReleaseRole::kUpdater, "patch/Update", updater);
    release_.Publish();
    server_.serveSlowly("/patch/Update", updater, 20, std::chrono::milliseconds(50));
    auto worker = MakeWorker();
    ASSERT_TRUE(worker->Release().LoadRelease());
    // Cancelling comes from a second thread because the download runs on the test's thread, the
    // one cancelScope_ ties to status_. Waiting for LAUNCHER_DOWNLOADING makes the cancel arrive
    // once the stage has begun, and the slow answer leaves time for it.
    std::thread canceller([this] {
        while (status_.State() != LAUNCHER_DOWNLOADING) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        status_.SetCancel(true);
    });
    // Cancelling has its own exception type, so callers can tell it from a LauncherError.
    EXPECT_THROW(worker->SelfUpdate().DownloadLauncherUpdater(), UpdateCanceled);
    canceller.join();
    EXPECT_FALSE(std::filesystem::exists(dir_ / "Update"));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "Update.download"));
}

TEST_F(Stages, RefusedClientDownloadKeepsTheOldClient) {
    const std::string client = ReadFile(PROCESS_PROBE_PATH);  // carries version 1.2.3.4
    std::string tampered = client;
    tampered[tampered.size() / 2] ^= 0x20;
    WriteFile(dir_ / "game/Varnel.exe", "old client");
    release_.List(ReleaseRole::kClient, "patch/Varnel.exe", client);
    server_.serveBytes("/patch/Varnel.exe", tampered);
    release_.Add(ReleaseRole::kUpdater, "updater/Varnel.exe", client);
    release_.Add(ReleaseRole::kClient, "signed/Varnel.exe", client);
    release_.Publish();
    // One store serves altered bytes, the other the right bytes listed in the updater role. Both
    // give (011), and the installed client must stay untouched, since replacing it before the
    // check would leave the player without a working game.
    for (const char* store : {"patch/", "updater/"}) {
        settings_.PatchStoreUrl = store;
        status_.Errors().Clear();
        auto worker = MakeWorker();
        ASSERT_TRUE(worker->Release().LoadRelease());
        EXPECT_THROW(ReportingStageErrors(status_.Errors(), [&] { worker->Client().DownloadClientUpdater(); }),
                     LauncherError)
            << store;
        EXPECT_EQ(status_.Errors().Text().rfind("(011)", 0), 0u) << store;
        EXPECT_EQ(ReadFile(dir_ / "game/Varnel.exe"), "old client") << store;
    }

    settings_.PatchStoreUrl = "signed/";
    auto worker = MakeWorker();
    ASSERT_TRUE(worker->Release().LoadRelease());
    worker->Client().DownloadClientUpdater();
    EXPECT_EQ(ReadFile(dir_ / "game/Varnel.exe"), client);
}

// An answer can neither keep the installation behind its signed release nor
// send it after what the release does not list; each contradiction is
// logged once, with both sides.
TEST_F(Stages, TheSignedReleaseDecidesWhatIsCurrent) {
    std::vector<std::string> logged;
    // The sink writes into the local `logged`, so it has to be removed before that vector goes out
    // of scope.
    SetLogSink([&](std::string_view line) { logged.emplace_back(line); });
    std::string answer;
    ServeAnswers([&](const std::string&) { return answer; });
    const std::string probe = ReadFile(PROCESS_PROBE_PATH);  // carries version 1.2.3.4
    settings_.UpdaterFilename = "Update";
    release_.ListPack("current", "x", 0x00000000);  // the checksum every pack here has: none was read
    // Both packs stand at 00000000 while the release lists 1A2B3C4D, so both are behind. Only
    // "patched" has a torrent for its present checksum, which makes a patch possible.
    release_.ListPack("behind", "x", 0x1A2B3C4D);
    release_.ListPack("patched", "x", 0x1A2B3C4D);
    release_.Add(ReleaseRole::kTorrent, "patch/patched.00000000.torrent", "d4:infoe");
    release_.Add(ReleaseRole::kUpdater, "patch/Update", probe);
    release_.Add(ReleaseRole::kClient, "patch/Varnel.exe", probe);
    release_.Publish();
    auto worker = MakeWorker();
    ASSERT_TRUE(worker->Release().LoadRelease());

    struct PackCase {
        std::string answer, pack;
        PackVerdict result;
    };
    // The release overrides the answer on whether a pack is current, but "CORRUPTED!" still turns
    // a possible patch into a whole download for "patched". The second "ACTUAL!" for "behind"
    // repeats an earlier contradiction, which must not be logged again.
    const PackCase packs[] = {
        {"ACTUAL!", "behind", PackVerdict::kWhole},    {"1", "behind", PackVerdict::kWhole},
        {"ACTUAL!", "patched", PackVerdict::kPatch},   {"CORRUPTED!", "patched", PackVerdict::kWhole},
        {"UPDATE!", "current", PackVerdict::kCurrent}, {"CORRUPTED!", "current", PackVerdict::kCurrent},
        {"ACTUAL!", "behind", PackVerdict::kWhole},    {"UPDATE!", "unlisted", PackVerdict::kWhole},
    };
    for (const PackCase& c : packs) {
        answer = c.answer;
        EXPECT_EQ(worker->PackCheck().CheckPackTopicality(c.pack), c.result) << c.answer << " " << c.pack;
    }
    status_.Errors().Clear();
    answer = "UNSUPPORTED!";  // a refusal stops the run whatever the release says
    EXPECT_THROW(ReportingStageErrors(status_.Errors(), [&] { worker->PackCheck().CheckPackTopicality("current"); }),
                 LauncherError);

    // The running launcher carries no version: the listed updater is newer.
    answer = "1";
    EXPECT_EQ(worker->SelfUpdate().CheckLauncherVersion(), VersionVerdict::kOutdated);
    // An installed client that is not the listed one, and the listed one.
    WriteFile(dir_ / "game/Varnel.exe", probe + "tail");
    // The added bytes make the installed file differ from the listed one, which outweighs the
    // server's "1".
    EXPECT_EQ(worker->Client().CheckClientVersion(), VersionVerdict::kOutdated);
    WriteFile(dir_ / "game/Varnel.exe", probe);
    answer = "0";
    // The reverse case: the file matches the listing byte for byte, so "0" cannot force another
    // download.
    EXPECT_EQ(worker->Client().CheckClientVersion(), VersionVerdict::kCurrent);
    settings_.PatchStoreUrl = "unlisted/";  // no updater to fetch, whatever the answer
    auto unlisted = MakeWorker();
    ASSERT_TRUE(unlisted->Release().LoadRelease());
    EXPECT_EQ(unlisted->SelfUpdate().CheckLauncherVersion(), VersionVerdict::kCurrent);
    SetLogSink({});

    auto contradictions = std::count_if(logged.begin(), logged.end(), [](const std::string& line) {
        return line.find("contradicts the signed release") != std::string::npos;
    });
    // The count is exact, so a contradiction logged twice fails the test just as a missing one
    // does.
    EXPECT_EQ(contradictions, 9) << ::testing::PrintToString(logged);
    EXPECT_NE(std::find(logged.begin(), logged.end(),
                        "the update server's answer to the pack behind question (\"ACTUAL!\") contradicts the signed "
                        "release (newest checksum 1A2B3C4D, this pack 00000000); the release decides"),
              logged.end());
}

// A pass that cannot fit stops before any pack data is fetched, naming the
// folder and both figures; with room enough it goes on.
TEST_F(Stages, PassThatDoesNotFitStopsBeforeDownloading) {
    settings_.GamePacksNames = {"data"};
    WriteFile(dir_ / "packs/data.so", "pack bytes");
    ServeAnswers([](const std::string& query) { return query.rfind("Pack;", 0) == 0 ? "CORRUPTED!" : "1"; });
    release_.Add(ReleaseRole::kTorrent, "patch/data.torrent", "not read before the space check");
    // The two needs add up: 60 MB + 40 MB = 100 MB, against the 10 MB reported free below.
    release_.SetSpaceNeeds("patch/data.torrent", 60 * 1024 * 1024, 40 * 1024 * 1024);
    release_.Publish();
    std::uint64_t free = 10 * 1024 * 1024;
    // Captured by reference, so raising `free` later also changes what the second worker is told.
    options_.freeSpace = [&free](const std::filesystem::path&) { return std::optional<std::uint64_t>(free); };

    auto worker = MakeWorker();
    ASSERT_TRUE(worker->Release().LoadRelease());
    EXPECT_THROW(ReportingStageErrors(status_.Errors(), [&] { worker->UpdatePacks(); }), LauncherError);
    EXPECT_EQ(status_.Errors().Text().rfind("(002)", 0), 0u) << status_.Errors().Text();
    EXPECT_NE(status_.Errors().Text().find("the update needs 100 MB, 10 MB are free"), std::string::npos)
        << status_.Errors().Text();
    EXPECT_NE(status_.Errors().Text().find((dir_ / "temp").string()), std::string::npos) << status_.Errors().Text();
    EXPECT_FALSE(std::filesystem::exists(dir_ / "temp/data.zip"));

    // 2^40 bytes is far above the 100 MB needed. The second pass gets beyond the space check and
    // fails on the torrent's content instead, which shows that the check let it through.
    free = std::uint64_t{1} << 40;
    status_.Errors().Clear();
    auto roomy = MakeWorker();
    ASSERT_TRUE(roomy->Release().LoadRelease());
    EXPECT_THROW(ReportingStageErrors(status_.Errors(), [&] { roomy->UpdatePacks(); }),
                 LauncherError);  // the torrent itself is no torrent
    EXPECT_EQ(status_.Errors().Text().find("are free"), std::string::npos) << status_.Errors().Text();
}

// Settings older than the release (kept, or held back on the way) would
// leave behind a pack only the newer settings name, and still end "ready".
TEST_F(Stages, AReleasePackTheSettingsDoNotNameFailsTheRun) {
    settings_.GamePacksNames = {"data"};
    release_.ListPack("data", "data bytes");
    release_.Publish();
    auto worker = MakeWorker();
    ASSERT_TRUE(worker->Release().LoadRelease()) << status_.Errors().Text();
    // The check compares the loaded release with the settings' pack names, so LoadRelease has to
    // come first.
    EXPECT_NO_THROW(worker->Release().RequireSettingsNameEveryPack());

    release_.ListPack("extra", "extra bytes");
    release_.Publish(2);
    // The first worker still holds the release it loaded, so a new one is needed to see the pack
    // "extra".
    worker = MakeWorker();
    ASSERT_TRUE(worker->Release().LoadRelease()) << status_.Errors().Text();
    status_.Errors().Clear();
    EXPECT_THROW(ReportingStageErrors(status_.Errors(), [&] { worker->Release().RequireSettingsNameEveryPack(); }),
                 LauncherError);
    EXPECT_NE(status_.Errors().Text().find("lists the pack extra, which the settings in use do not name"),
              std::string::npos)
        << status_.Errors().Text();
}

}  // namespace
}  // namespace launcher::testing
