// The real launcher executable, headless, against an in-process update server.

#include <sys/stat.h>

#include <atomic>
#include <csignal>
#include <optional>
#include <ostream>
#include <thread>

#include <gtest/gtest.h>

#include "core/net/Http.h"
#include "harness/LoopbackRun.h"
#include "harness/RunningPrograms.h"
#include "harness/ToolProcess.h"
#include "platform/FileSystem.h"
#include "platform/Processes.h"
#include "support/TempDir.h"
#include "support/TestHttpServer.h"
#include "support/TestRelease.h"
#include "support/Utf16.h"

namespace launcher::testing {
namespace {

namespace fs = std::filesystem;

// The arguments go into the XML unescaped. `packs` is markup itself: complete PackName elements,
// or empty for an installation with no packs to ask about. Port 0 in ListenInterfaces lets the
// system pick a free port, so runs side by side do not collide.
std::string SettingsXml(const std::string& serverUrl, const std::string& launcherName, const std::string& packs) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<VarnelOnline>\n<LauncherSettings>\n"
           "<InfoUrl>info.php?</InfoUrl><PatchStoreUrl>patch/</PatchStoreUrl>\n"
           "<PackFolder>packs\\</PackFolder><GameFolder>game\\</GameFolder><TempFolder>temp\\</TempFolder>\n"
           "<ZipExt>.zip</ZipExt><SoExt>.so</SoExt><PatchExt>.patch</PatchExt><PatchedExt>.patched</PatchedExt>\n"
           "<TorrentExt>.torrent</TorrentExt><PackAdlerVoidSize>F00000</PackAdlerVoidSize>\n"
           "<PackAdlerFillSize>100000</PackAdlerFillSize><UpdateCommand>-update</UpdateCommand>\n"
           "<UpdaterFilename>Update</UpdaterFilename><LauncherFilename>" +
           launcherName +
           "</LauncherFilename>\n"
           "<GameFilename>Varnel.exe</GameFilename><ResumeDataFilename>resume.data</ResumeDataFilename>\n"
           "<CorruptedFilename>corrupted</CorruptedFilename><ResourcesPack>resources</ResourcesPack>\n"
           "<UpdateAnswerActual>ACTUAL!</UpdateAnswerActual><UpdateAnswerUpdate>UPDATE!</UpdateAnswerUpdate>\n"
           "<UpdateAnswerUnsupported>UNSUPPORTED!</UpdateAnswerUnsupported>\n"
           "<UpdateAnswerCorrupted>CORRUPTED!</UpdateAnswerCorrupted><UpdateAnswerError>ERROR!</UpdateAnswerError>\n"
           "<UpdateUrls><Url name=\"Test server\">" +
           serverUrl +
           "</Url></UpdateUrls>\n"
           "<GamePacksNames>" +
           packs +
           "</GamePacksNames>\n"
           "</LauncherSettings>\n"
           "<LauncherTorrentSettings><ListenInterfaces>127.0.0.1:0</ListenInterfaces><EnableDHT>0</EnableDHT>"
           "<EnableLSD>0</EnableLSD><EnableNATPMP>0</EnableNATPMP><UPnP>0</UPnP></LauncherTorrentSettings>\n"
           "</VarnelOnline>\n";
}

// An installation whose client carries a version and whose resources are unpacked.
class HeadlessLauncher : public ::testing::Test {
protected:
    // The launcher's own executable is copied in as the game client, under the name that
    // SettingsXml gives as GameFilename. The folders come first because copy_file does not create
    // them.
    void SetUp() override {
        fs::create_directories(dir_ / "packs/res");
        fs::create_directories(dir_ / "game");
        fs::copy_file(LAUNCHER_EXECUTABLE, dir_ / "game/Varnel.exe");
    }

    // Blocks until the launcher ends. An empty optional equals no number, so comparing the result
    // with an exit code also fails when no code came back.
    std::optional<int> RunLauncher(const fs::path& executable, const std::string& serverUrl) {
        return platform::RunProgram(executable, testing::HeadlessLoopbackArguments(serverUrl, dir_.path()),
                                    dir_.path());
    }

    // `prefix` must end in a slash: "/test/" serves "/test/info.php". `answer` gets the text after
    // the first question mark, so "/info.php?Pack;data" arrives as "Pack;data"; without a question
    // mark npos + 1 wraps to 0 and the whole target is passed. It runs on a server thread while
    // the test waits, so state it shares with the test needs synchronising.
    void AnswerQuestions(const std::string& prefix, std::function<std::string(const std::string&)> answer) {
        server_.server().Get(
            prefix + "info.php", [answer](const httplib::Request& request, httplib::Response& response) {
                response.set_content(Utf16(answer(request.target.substr(request.target.find('?') + 1))), "text/plain");
            });
    }

    // Members are destroyed in reverse order: the server goes before the folder.
    TempDir dir_;
    TestHttpServer server_;
};

TEST_F(HeadlessLauncher, CurrentInstallCompletesAndExitsZero) {
    WriteFile(dir_ / "packs/data.so", "current pack");
    TestRelease release(server_);
    release.Add(ReleaseRole::kSettings, "en/settings.xml",
                SettingsXml(server_.url("/"), "launcher", "<PackName>data</PackName>"));
    release.Publish();
    // rfind from position 0 can match at the start alone, so this is a prefix test. Packs get the
    // text that the settings name as UpdateAnswerActual, and version questions get "1", which
    // leaves nothing to download.
    AnswerQuestions("/", [](const std::string& query) { return query.rfind("Pack;", 0) == 0 ? "ACTUAL!" : "1"; });

    EXPECT_EQ(RunLauncher(LAUNCHER_EXECUTABLE, server_.url("/")), 0);
    EXPECT_TRUE(fs::exists(dir_ / "Settings.xml"));
    EXPECT_NE(ReadFile(dir_ / "packs/SettingsUser.xml").find("<CurrentUpdateUrl>" + server_.url("/")),
              std::string::npos);
    EXPECT_EQ(server_.requestsFor("/info.php").size(), 3u);  // launcher, pack, client
}

TEST_F(HeadlessLauncher, InterruptCancelsTheRunWithExitCodeTwo) {
    TestRelease release(server_);
    release.Add(ReleaseRole::kSettings, "en/settings.xml", SettingsXml(server_.url("/"), "launcher", ""));
    // Has to differ from the "1" of the test above: this answer is what sends the launcher to
    // fetch patch/Update.
    AnswerQuestions("/", [](const std::string&) { return "0"; });  // the launcher is outdated
    // A newer launcher, padded so that its download takes seconds.
    const std::string updater = ReadFile(LAUNCHER_NEXT_EXECUTABLE) + std::string(400000, 'u');
    release.List(ReleaseRole::kUpdater, "patch/Update", updater);
    release.Publish();
    // Sends the same bytes the release lists, so the slow pace is the one thing that keeps the
    // download from completing.
    server_.serveSlowly("/patch/Update", updater, 100, std::chrono::milliseconds(50));
    // Started without waiting, unlike RunLauncher, because the signal needs the process id while
    // the launcher runs.
    platform::ProcessHandle launcher =
        platform::StartProcess(LAUNCHER_EXECUTABLE,
                               {"--headless", "--update-server", server_.url("/"), "--ping-host", "127.0.0.1",
                                "--program-folder", dir_.path().string(), "--on-error", "exit"},
                               dir_.path());
    ASSERT_TRUE(launcher.valid());
    // Polls for at most 200 rounds of 25 ms, 5 seconds, until the updater has been requested
    // twice. The further 200 ms put the signal inside the transfer and not at its start.
    for (int i = 0; i < 200 && server_.requestsFor("/patch/Update").size() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ::kill(launcher.Pid(), SIGINT);
    ASSERT_EQ(launcher.Wait(std::chrono::seconds(20)), platform::ProcessHandle::WaitResult::kExited);
    EXPECT_EQ(launcher.ExitCode(), 2);
    // A cancelled download must not leave a file under the updater's final name.
    EXPECT_FALSE(fs::exists(dir_ / "Update"));
}

// A server that sends headers and then two bytes a second once held a start
// for minutes, with nothing on the screen.
TEST_F(HeadlessLauncher, TricklingServerEndsTheRunAsUnreachableByTheDeadline) {
    TestRelease release(server_);
    release.Add(ReleaseRole::kSettings, "en/settings.xml", SettingsXml(server_.url("/"), "launcher", ""));
    release.Publish();
    // The release and settings are served normally, so the start gets as far as its first question
    // and stalls there.
    server_.serveTrickle("/info.php", std::chrono::milliseconds(500));
    const auto started = std::chrono::steady_clock::now();
    // The 120 seconds are a backstop for a launcher that hangs; the time limit under test is
    // checked by the bounds below.
    ToolResult run = RunTool(LAUNCHER_EXECUTABLE, HeadlessLoopbackArguments(server_.url("/"), dir_.path()),
                             std::chrono::seconds(120));
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("no complete answer within"), std::string::npos) << run.output;
    // The probe found 127.0.0.1: only the update server is counted out.
    EXPECT_NE(run.output.find("Update server currently unavailable"), std::string::npos) << run.output;
    // An earlier end would mean that something other than the deadline stopped the run, a later
    // one that the trickling bytes kept extending it. The 30 seconds on top leave room for process
    // start, the probe and the exit, which are measured too.
    EXPECT_GE(took, kShortAnswerDeadline);
    EXPECT_LT(took, kShortAnswerDeadline + std::chrono::seconds(30));
}

// Where the launcher waits on a trickling server when the signal comes.
struct StalledRequest {
    // Becomes part of the test's name, so it must be unique in the table and hold letters, digits
    // and underscores alone.
    const char* name;
    // Both the route that trickles and the one whose requests are counted to see that the launcher
    // has got there.
    const char* path;
    bool publish;  // the release and settings, so that the start gets past them
    int signal;
};

// Lets GoogleTest print a row by its name; without it the struct would be shown as raw bytes.
std::ostream& operator<<(std::ostream& out, const StalledRequest& stalled) { return out << stalled.name; }

class StalledLauncher : public HeadlessLauncher, public ::testing::WithParamInterface<StalledRequest> {};

// The steps depend on their order: the route is stalled, the launcher starts, the test waits until
// the request has arrived, and then the clock starts and the signal goes out. A signal sent sooner
// would test the start-up and not a blocked read.
TEST_P(StalledLauncher, SignalEndsItPromptlyAsCancelled) {
    const StalledRequest& stalled = GetParam();
    // Registered first, the trickle takes its path from the release's own routes.
    server_.serveTrickle(stalled.path, std::chrono::milliseconds(500));
    TestRelease release(server_);
    if (stalled.publish) {
        release.Add(ReleaseRole::kSettings, "en/settings.xml", SettingsXml(server_.url("/"), "launcher", ""));
        release.Publish();
    }
    const fs::path log = dir_ / "launcher.log";
    BackgroundProcess launcher(LAUNCHER_EXECUTABLE, HeadlessLoopbackArguments(server_.url("/"), dir_.path()), log,
                               dir_.path());
    // Waits up to 600 rounds of 25 ms, 15 seconds. The assertion below then separates a launcher
    // that never asked from one that ignored the signal.
    for (int i = 0; i < 600 && server_.requestsFor(stalled.path).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    ASSERT_FALSE(server_.requestsFor(stalled.path).empty()) << ReadFile(log);
    // Well into the trickle.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto sent = std::chrono::steady_clock::now();
    // Stop may wait 20 seconds although 3 are allowed, so a slow exit is still reported with its
    // code and its log.
    std::optional<int> exitCode = launcher.Stop(stalled.signal, std::chrono::seconds(20));
    const auto took = std::chrono::steady_clock::now() - sent;
    EXPECT_EQ(exitCode, 2) << ReadFile(log);
    // About a second is the aim; the bound is generous for a loaded machine.
    EXPECT_LT(took, std::chrono::seconds(3)) << ReadFile(log);
}

// The first row publishes nothing because /release.xml itself is the stalled path. The other two
// need a working release to reach the question, and differ in the signal.
INSTANTIATE_TEST_SUITE_P(Table, StalledLauncher,
                         ::testing::Values(StalledRequest{"settings_download_sigterm", "/release.xml", false, SIGTERM},
                                           StalledRequest{"worker_question_sigterm", "/info.php", true, SIGTERM},
                                           StalledRequest{"worker_question_ctrl_c", "/info.php", true, SIGINT}),
                         [](const ::testing::TestParamInfo<StalledRequest>& row) {
                             return std::string(row.param.name);
                         });

class SelfUpdate : public HeadlessLauncher {
protected:
    // GTEST_SKIP returns from SetUp, and GoogleTest then leaves out the test body too. The base
    // SetUp has to be called by hand, since this one overrides it.
    void SetUp() override {
        if (!LAUNCHER_TRUSTS_DEV_KEY) GTEST_SKIP() << "this build trusts a release key the tests cannot sign with";
        HeadlessLauncher::SetUp();
    }

    // `forgedCurrent`: every launcher question is answered "current", as a
    // proxy holding the launcher back would.
    void Prepare(const std::string& launcherName, bool asReleased, bool forgedCurrent = false) {
        launcherName_ = launcherName;
        oldLauncher_ = dir_ / launcherName;
        fs::copy_file(LAUNCHER_EXECUTABLE, oldLauncher_);
        // Read-only: every process of the self-update keeps using it.
        WriteFile(dir_ / "Settings.xml", SettingsXml(server_.url("/test/"), launcherName, ""));
        ::chmod((dir_ / "Settings.xml").c_str(), 0444);

        // The next build of the launcher, as the release lists it; served
        // as it is, or with a byte changed on the way.
        newLauncher_ = ReadFile(LAUNCHER_NEXT_EXECUTABLE);
        std::string served = newLauncher_;
        // Flips the lowest bit of the middle byte, so 0x41 would become 0x40. The size stays the
        // same, which leaves the content as the sole difference from what the release lists.
        if (!asReleased) served[served.size() / 2] ^= 0x01;
        release_.List(ReleaseRole::kUpdater, "patch/Update", newLauncher_);
        release_.Publish();
        server_.serveBytes("/test/patch/Update", served);
        AnswerQuestions("/test/", [this, forgedCurrent](const std::string& query) {
            if (query.find(";Launcher") != std::string::npos) {
                // The increment stands left of the &&, so questions are counted in the forged case
                // as well. Unforged, the first question finds 0 and is answered "0", outdated; the
                // second finds 1 and is answered "1", which ends the update instead of starting
                // another round.
                return launcherQuestions_++ == 0 && !forgedCurrent ? "0" : "1";
            }
            return "1";
        });
    }

    // Waits for every process of the self-update to end.
    void WaitForProcesses() {
        // The old launcher and its successor share one path, so two paths cover the whole chain.
        // The question handler uses this fixture's counter, so no process should still be asking
        // when the fixture is destroyed.
        for (const fs::path& program : {oldLauncher_, dir_ / "Update"}) {
            EXPECT_TRUE(WaitUntilNoneRuns(program, std::chrono::seconds(40))) << program;
        }
    }

    // Can take server_ here because the base class part is built first and destroyed last.
    TestRelease release_{server_, "/test/"};
    std::string launcherName_;
    fs::path oldLauncher_;
    std::string newLauncher_;
    // Atomic because server threads count while the test thread polls.
    std::atomic<int> launcherQuestions_{0};
};

TEST_F(SelfUpdate, ReleasedUpdaterReplacesTheLauncherAndStartsIt) {
    Prepare("launcher-self-update-good", true);
    // Exit code 3 means that the launcher has handed over to the updater; the replacement goes on
    // after RunLauncher returns.
    EXPECT_EQ(RunLauncher(oldLauncher_, server_.url("/test/")), 3);
    // The updater waits for the old launcher, puts itself in its place and
    // starts it; the new launcher asks the server again.
    for (int i = 0; i < 300 && launcherQuestions_ < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The launcher's file is compared once nothing runs any more, so the reads below cannot meet a
    // replacement in progress.
    WaitForProcesses();
    EXPECT_GE(launcherQuestions_.load(), 2);
    EXPECT_EQ(ReadFile(oldLauncher_), newLauncher_);
    // The updater arrives as plain bytes over HTTP, so the execute permission has to be set along
    // the way for the next start to work.
    EXPECT_EQ(::access(oldLauncher_.c_str(), X_OK), 0);
}

// The server says "1" from the first question on, yet the exit code is again 3: the updater listed
// in the release differs from the running launcher, and that outweighs the answer.
TEST_F(SelfUpdate, AForgedCurrentAnswerCannotKeepTheLauncherBehindItsRelease) {
    Prepare("launcher-self-update-forged", true, true);
    EXPECT_EQ(RunLauncher(oldLauncher_, server_.url("/test/")), 3);
    for (int i = 0; i < 300 && launcherQuestions_ < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    WaitForProcesses();
    EXPECT_EQ(ReadFile(oldLauncher_), newLauncher_);
}

TEST_F(SelfUpdate, UpdaterDifferentFromTheReleaseIsRefusedAndNeverRun) {
    Prepare("launcher-self-update-bad", false);
    std::string before = ReadFile(oldLauncher_);
    EXPECT_EQ(RunLauncher(oldLauncher_, server_.url("/test/")), 1);
    // Neither the final name nor the download's working name may remain, or a later start could
    // pick up the refused bytes.
    EXPECT_FALSE(fs::exists(dir_ / "Update"));
    EXPECT_FALSE(fs::exists(dir_ / "Update.download"));
    EXPECT_EQ(ReadFile(oldLauncher_), before);
    // One question, from the old launcher: a second would show that another launcher had been
    // started.
    EXPECT_EQ(launcherQuestions_.load(), 1);
}

// A server that has moved to a release format newer than this launcher reads.
class NewerFormat : public HeadlessLauncher {
protected:
    void SetUp() override {
        HeadlessLauncher::SetUp();
        launcher_ = dir_ / "launcher-newer-format";
        fs::copy_file(LAUNCHER_EXECUTABLE, launcher_);
        WriteFile(dir_ / "Settings.xml", SettingsXml(server_.url("/test-format/"), launcher_.filename().string(), ""));
        ::chmod((dir_ / "Settings.xml").c_str(), 0444);
        // The format must be set before Publish, which puts the release out. Tests that need
        // another one set it and publish again.
        current_.SetFormat(2, 0);
        current_.Publish();
        AnswerQuestions("/test-format/", [](const std::string&) { return "1"; });
    }

    // Captures the output for the message checks. It suits runs that end without starting an
    // updater.
    ToolResult Run() {
        return RunTool(launcher_, HeadlessLoopbackArguments(server_.url("/test-format/"), dir_.path()),
                       std::chrono::seconds(60));
    }

    fs::path launcher_;
    TestRelease current_{server_, "/test-format/"};
};

// Two texts are expected: the numbered message for the user and the detail naming the format that
// could not be read.
TEST_F(NewerFormat, WithoutAReleaseForItTheLauncherSaysItMustBeReplaced) {
    ToolResult run = Run();
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("(012) This update needs a newer launcher."), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("format 2.0 needs a newer launcher"), std::string::npos) << run.output;
}

TEST_F(NewerFormat, TheReleaseKeptForItsFormatBringsTheNewerLauncher) {
    // Served beside the main release, which stays at format 2.0. The launcher has to turn to this
    // one to find an updater it can accept.
    TestRelease kept(server_, "/test-format/", "release-v1.xml");
    const std::string newLauncher = ReadFile(LAUNCHER_NEXT_EXECUTABLE);
    kept.Add(ReleaseRole::kUpdater, "patch/Update", newLauncher);
    kept.Publish();
    // Not through Run(): the updater and the launcher it starts keep its
    // output open.
    EXPECT_EQ(RunLauncher(launcher_, server_.url("/test-format/")), 3);
    EXPECT_TRUE(WaitUntilNoneRuns(launcher_, std::chrono::seconds(40)));
    EXPECT_TRUE(WaitUntilNoneRuns(dir_ / "Update", std::chrono::seconds(40)));
    // Compared inside EXPECT_TRUE so that a mismatch does not print two whole executables.
    EXPECT_TRUE(ReadFile(launcher_) == newLauncher);
}

// A main release whose signature no trusted key makes, beside a release
// kept for this format that brings no newer launcher: the signature's
// refusal stands, not "needs a newer launcher".
TEST_F(NewerFormat, ABrokenSignatureIsNotTakenForANewerFormat) {
    // Makes a valid Ed25519 key that the launcher does not know, so the signature is well formed
    // and fails on trust alone.
    ASSERT_EQ(RunTool("/usr/bin/openssl", {"genpkey", "-algorithm", "ed25519", "-out", (dir_ / "other.pem").string()},
                      std::chrono::seconds(30))
                  .exitCode,
              0);
    fs::permissions(dir_ / "other.pem", fs::perms::owner_read | fs::perms::owner_write);
    // Back to a format this launcher reads, replacing the 2.0 release from SetUp. The signature is
    // then the one reason left to refuse it.
    current_.SetFormat(1, 0);
    current_.Publish(1, kFarExpiry, dir_ / "other.pem");
    TestRelease kept(server_, "/test-format/", "release-v1.xml");
    kept.Publish();
    ToolResult run = Run();
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("is not signed with this launcher's key"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("(012)"), std::string::npos) << run.output;
}

}  // namespace
}  // namespace launcher::testing
