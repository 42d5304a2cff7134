#include <atomic>
#include <condition_variable>
#include <ostream>
#include <thread>

#include "Swarm.h"
#include "WorkerFixture.h"
#include "core/settings/LauncherSettings.h"
#include "core/status/UpdateStatus.h"
#include "core/status/UserQuestion.h"
#include "core/trace/ErrorReport.h"
#include "core/update/UpdateWorker.h"
#include "support/RandomBytes.h"

namespace launcher::testing {
namespace {

// Runs a worker on its own thread and records every state it publishes.
class RunningWorker {
public:
    explicit RunningWorker(std::unique_ptr<CUpdateThread> worker)
        : worker_(std::move(worker)), status_(worker_->Context().Status()) {
        status_.SetStateListener([this](int state, int) {
            std::lock_guard lock(mutex_);
            states_.push_back(state);
        });
        thread_ = std::thread([this] {
            worker_->Run();
            done_ = true;
        });
    }
    ~RunningWorker() {
        status_.StopEvent().Set();
        thread_.join();
        status_.SetStateListener(nullptr);
    }
    bool WaitForState(int state, std::chrono::seconds timeout = std::chrono::seconds(20)) {
        auto until = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < until) {
            if (status_.State() == state) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    bool WaitForEnd(std::chrono::seconds timeout = std::chrono::seconds(20)) {
        auto until = std::chrono::steady_clock::now() + timeout;
        while (!done_ && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return done_;
    }
    std::vector<int> States() {
        std::lock_guard lock(mutex_);
        return states_;
    }

private:
    std::unique_ptr<CUpdateThread> worker_;
    UpdateStatus& status_;
    std::atomic<bool> done_{false};
    std::mutex mutex_;
    std::vector<int> states_;
    std::thread thread_;
};

class WorkerRun : public WorkerFixture {
protected:
    void SetUp() override {
        WorkerFixture::SetUp();
        // An installed game whose resources are unpacked and whose client
        // carries a version: nothing to fetch unless a test says so.
        std::filesystem::create_directories(dir_ / "packs/res");
        std::filesystem::create_directories(dir_ / "game");
        std::filesystem::copy_file(LAUNCHER_EXECUTABLE, dir_ / "game/Varnel.exe");
        release_.Publish();
    }

    WorkerRunner runner_{status_, questions_};
};

TEST_F(WorkerRun, CurrentInstallCompletesAndWaitsForTheStopEvent) {
    settings_.GamePacksNames = {"data"};
    WriteFile(dir_ / "packs/data.so", "pack bytes");
    ServeAnswers([](const std::string& query) { return query.rfind("Pack;", 0) == 0 ? "ACTUAL!" : "1"; });
    {
        RunningWorker run(MakeWorker());
        ASSERT_TRUE(run.WaitForState(UPDATE_COMPLETED)) << status_.State() << status_.Errors().Text();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_FALSE(run.WaitForEnd(std::chrono::seconds(0)));  // idles, seeding
    }
    auto queries = QueriesSeen();
    ASSERT_GE(queries.size(), 2u);
    EXPECT_EQ(queries[0], "0.0.0.0;Launcher");
    EXPECT_EQ(queries[1], "Pack;data;14F503E6");
}

TEST_F(WorkerRun, FailingStageEndsFailedWithAReport) {
    settings_.GamePacksNames = {"data"};
    WriteFile(dir_ / "packs/data.so", "pack bytes");
    ServeAnswers([](const std::string& query) { return query.rfind("Pack;", 0) == 0 ? "UNSUPPORTED!" : "1"; });
    RunningWorker run(MakeWorker());
    ASSERT_TRUE(run.WaitForEnd());
    EXPECT_EQ(status_.State(), UPDATE_FAILED);
    EXPECT_EQ(status_.Errors().Text().rfind("(003)", 0), 0u);
    EXPECT_NE(status_.Errors().Text().find("PackCheckStage::CheckPackTopicality()"), std::string::npos);
}

TEST_F(WorkerRun, CancelDuringADownloadEndsCanceled) {
    settings_.UpdaterFilename = "Update";
    ServeAnswers([](const std::string&) { return "0"; });  // the launcher is outdated
    const std::string updater = ReadFile(PROCESS_PROBE_PATH);
    release_.List(ReleaseRole::kUpdater, "patch/Update", updater);
    release_.Publish();
    server_.serveSlowly("/patch/Update", updater, 50, std::chrono::milliseconds(40));
    RunningWorker run(MakeWorker());
    ASSERT_TRUE(run.WaitForState(LAUNCHER_DOWNLOADING));
    status_.SetCancel(true);
    ASSERT_TRUE(run.WaitForEnd());
    EXPECT_EQ(status_.State(), UPDATE_CANCELED);
}

TEST_F(WorkerRun, UnreachableServerAtTheClientCheckStillCompletes) {
    // The server answers the launcher question and then goes away.
    server_.server().Get("/info.php", [this](const httplib::Request&, httplib::Response& response) {
        // Closing the listening socket now: this answer still goes out, every
        // later connection is refused.
        server_.server().stop();
        response.set_content(Utf16("1"), "text/plain");
    });
    pingResult_ = 9;
    RunningWorker run(MakeWorker());
    ASSERT_TRUE(run.WaitForState(UPDATE_COMPLETED)) << status_.State() << status_.Errors().Text();
    auto states = run.States();
    EXPECT_NE(std::find(states.begin(), states.end(), UPDATE_FAILED), states.end());
    EXPECT_EQ(std::find(states.begin(), states.end(), CHECK_DIRECTX), states.end());
}

TEST_F(WorkerRun, OutdatedLauncherStartsItsUpdaterAndRestarts) {
    settings_.UpdaterFilename = "Update";
    settings_.currentUpdateUrl = server_.url("/test/");  // keeps Settings.xml
    WriteFile(dir_ / "Settings.xml", "<VarnelOnline/>");
    server_.server().Get("/test/info.php", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(Utf16("0"), "text/plain");
    });
    // The probe writes a record into the file its first argument names: here
    // "-update" in the working folder.
    TestRelease release(server_, "/test/");
    release.Add(ReleaseRole::kUpdater, "patch/Update", ReadFile(PROCESS_PROBE_PATH));
    release.Publish();
    RunningWorker run(MakeWorker());
    ASSERT_TRUE(run.WaitForEnd());
    EXPECT_EQ(status_.State(), LAUNCHER_RESTARTING) << status_.Errors().Text();
    for (int i = 0; i < 200 && !std::filesystem::exists(dir_ / "-update"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(std::filesystem::exists(dir_ / "-update"));
    EXPECT_TRUE(std::filesystem::exists(dir_ / "Settings.xml"));
}

TEST_F(WorkerRun, RestartWhileIdleStartsANewWorker) {
    InitSettings(dir_.path(), "", Endpoints{server_.url("/"), "127.0.0.1", "127.0.0.1"});
    // As if load_settings had read the server's file.
    UpdateSettings([](LauncherSettings& values) { values.serverSettingsMissing = false; });
    ServeAnswers([](const std::string&) { return "1"; });
    std::mutex mutex;
    std::condition_variable changed;
    int completions = 0;
    status_.SetStateListener([&](int state, int) {
        std::lock_guard lock(mutex);
        if (state == UPDATE_COMPLETED) ++completions;
        changed.notify_all();
    });
    auto waitCompletions = [&](int count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(20), [&] { return completions >= count; });
    };
    runner_.StartUpdateThread(options_);
    ASSERT_TRUE(waitCompletions(1)) << status_.State() << status_.Errors().Text();
    runner_.RestartUpdateThread();
    ASSERT_TRUE(waitCompletions(2)) << status_.State() << status_.Errors().Text();
    auto queries = QueriesSeen();
    EXPECT_EQ(std::count(queries.begin(), queries.end(), "1.0.0.0;Launcher") +
                  std::count(queries.begin(), queries.end(), "0.0.0.0;Launcher"),
              2);
    EXPECT_TRUE(runner_.StopUpdateThread(true));
    EXPECT_FALSE(runner_.UpdateThreadRunning());
    status_.SetStateListener(nullptr);
}

// Check update after a failed start: every run's report is its own (a
// report shown already leaves no code behind that would keep the next run's
// message out), and what runs before the new worker is seen by it.
TEST_F(WorkerRun, ARestartReportsItsOwnErrorAndRunsOnWhatWasLoadedBeforeIt) {
    InitSettings(dir_.path(), "", Endpoints{server_.url("/"), "127.0.0.1", "127.0.0.1"});
    ServeAnswers([](const std::string&) { return "1"; });
    // A completed worker stays to seed until it is stopped; a failed one ends.
    auto waitForEnd = [this] {
        for (int i = 0; i < 2000; ++i) {
            const int state = status_.State();
            if (state == UPDATE_COMPLETED || (state == UPDATE_FAILED && !runner_.UpdateThreadRunning())) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return status_.State();
    };
    // The server's settings never arrived: the run fails, and the front end takes the report.
    runner_.StartUpdateThread(options_);
    ASSERT_EQ(waitForEnd(), UPDATE_FAILED);
    const int firstCode = status_.Errors().Code();
    const std::string firstReport = status_.Errors().Take();
    ASSERT_NE(firstReport.find("could not be fetched or verified"), std::string::npos) << firstReport;

    for (const bool loadFirst : {false, true}) {
        SCOPED_TRACE(loadFirst ? "settings loaded before the run" : "nothing loaded");
        int loads = 0;
        status_.SetState(QUEUED_FOR_CHECKING, -1);
        runner_.RestartUpdateThread([&] {
            ++loads;
            if (loadFirst) UpdateSettings([](LauncherSettings& values) { values.serverSettingsMissing = false; });
        });
        const int state = waitForEnd();
        EXPECT_EQ(loads, 1);
        if (!loadFirst) {
            EXPECT_EQ(state, UPDATE_FAILED);
            EXPECT_EQ(status_.Errors().Code(), firstCode);
            // The message again, not only the trace lines of a report whose code was already set.
            EXPECT_EQ(status_.Errors().Text().rfind(firstReport.substr(0, firstReport.find('\n')), 0), 0u)
                << status_.Errors().Text();
            status_.Errors().Take();
        } else {
            EXPECT_EQ(state, UPDATE_COMPLETED) << status_.Errors().Text();
            EXPECT_EQ(status_.Errors().Code(), -1);
            EXPECT_EQ(status_.Errors().Text(), "");
        }
    }
    EXPECT_TRUE(runner_.StopUpdateThread(true));
    ResetSettingsForTesting();
}

// A front end's question that stays open until it is answered from outside:
// by the worker being stopped, or (when `ignoreStop`) by the test alone.
class OpenQuestion : public UserQuestion {
public:
    explicit OpenQuestion(bool ignoreStop) : ignoreStop_(ignoreStop) {}
    DialogResult AskRetryOrExit(const std::string&, const std::string&) override {
        std::unique_lock lock(mutex_);
        asked_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return answered_; });
        return kDialogExit;
    }
    void AnswerOpenQuestionsWithExit() override {
        if (!ignoreStop_) Answer();
    }
    void Answer() {
        std::lock_guard lock(mutex_);
        answered_ = true;
        changed_.notify_all();
    }
    bool WaitUntilAsked() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(20), [this] { return asked_; });
    }

private:
    const bool ignoreStop_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool asked_ = false, answered_ = false;
};

// Without internet the worker asks Retry or Exit and waits; stopping it
// answers Exit, so a closing window never waits the full bound on a question
// nobody will see.
TEST_F(WorkerRun, StoppingAnswersAnOpenQuestionWithExit) {
    settings_.currentUpdateUrl = ClosedPortUrl("/");
    pingResult_ = -1;
    auto question = std::make_shared<OpenQuestion>(false);
    questions_.Install(question);
    UpdateSettings([this](LauncherSettings& current) { current = settings_; });
    runner_.StartUpdateThread(options_);
    ASSERT_TRUE(question->WaitUntilAsked());
    EXPECT_TRUE(runner_.StopUpdateThread(true));
    EXPECT_FALSE(runner_.UpdateThreadRunning());
    EXPECT_EQ(status_.State(), UPDATE_CANCELED);
    ResetSettingsForTesting();
}

// Check update returns at once, even while the old worker cannot end yet;
// the next worker starts once it has.
TEST_F(WorkerRun, RestartNeverWaitsForTheOldWorker) {
    settings_.currentUpdateUrl = ClosedPortUrl("/");
    pingResult_ = -1;
    auto question = std::make_shared<OpenQuestion>(true);
    questions_.Install(question);
    UpdateSettings([this](LauncherSettings& current) { current = settings_; });
    runner_.StartUpdateThread(options_);
    ASSERT_TRUE(question->WaitUntilAsked());

    runner_.RestartUpdateThread();
    // Returned with the old worker still waiting on its question.
    EXPECT_TRUE(runner_.UpdateThreadRunning());
    question->Answer();
    for (int i = 0; i < 400 && (runner_.UpdateThreadRunning() && status_.State() != UPDATE_CANCELED); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(runner_.StopUpdateThread(true));
    ResetSettingsForTesting();
}

// ---- A server that stalls costs a run one limit, then the run goes on or ends ----

// A whole pack whose torrent's web seed is the update server, which answers
// the pack's range with its headers and then sends nothing.
class SilentWebSeedRun : public WorkerRun {
protected:
    static constexpr std::chrono::seconds kStallLimit{2};

    void SetUp() override {
        WorkerRun::SetUp();
        settings_.GamePacksNames = {"data"};
        WriteFile(dir_ / "packs/data.so", "pack bytes");
        settings_.settingTexts = {{"ListenInterfaces", "127.0.0.1:0"},
                                  {"EnableDHT", "0"},
                                  {"EnableLSD", "0"},
                                  {"EnableNATPMP", "0"},
                                  {"UPnP", "0"}};
        ServeAnswers([](const std::string& query) { return query.rfind("Pack;", 0) == 0 ? "CORRUPTED!" : "1"; });
        const std::string pack = RandomBytes(256 * 1024, 5);
        WriteFile(dir_ / "made/data.zip", pack);
        MakeTorrent(dir_ / "made", "data.zip", dir_ / "made/data.torrent", {server_.url("/patch/")});
        release_.Add(ReleaseRole::kTorrent, "patch/data.torrent", ReadFile(dir_ / "made/data.torrent"));
        release_.Publish();
        server_.server().Get("/patch/data\\.zip", [size = pack.size(), over = silenceOver_](
                                                      const httplib::Request&, httplib::Response& response) {
            response.set_content_provider(size, "application/octet-stream",
                                          [over](std::size_t, std::size_t, httplib::DataSink&) {
                                              while (!*over) std::this_thread::sleep_for(std::chrono::milliseconds(20));
                                              return false;
                                          });
        });
        options_.downloadStallLimit = kStallLimit;
    }

    // Frees the server's threads that hold the silent answers.
    void TearDown() override {
        *silenceOver_ = true;
        WorkerRun::TearDown();
    }

    std::shared_ptr<std::atomic<bool>> silenceOver_ = std::make_shared<std::atomic<bool>>(false);
};

struct StalledRunCase {
    const char* name;
    int ping;                  // the probe's answer: -1 for no internet
    std::vector<int> answers;  // the player's, to "no connection" questions
    int endState;
    int limitsWaited;
};

std::ostream& operator<<(std::ostream& out, const StalledRunCase& c) { return out << c.name; }

class StalledDownload : public SilentWebSeedRun, public ::testing::WithParamInterface<StalledRunCase> {};

// The download once waited on such a seed for ever at "Downloading 0%". Now it
// ends as a server that cannot be reached: the probe decides, as it does for
// a question the server leaves unanswered.
TEST_P(StalledDownload, EndsAsAnUnreachableUpdateServer) {
    const StalledRunCase& c = GetParam();
    pingResult_ = c.ping;
    question_->Script(c.answers);
    const auto started = std::chrono::steady_clock::now();
    RunningWorker run(MakeWorker());
    const bool ended = run.WaitForEnd(std::chrono::seconds(40));
    const auto took = std::chrono::steady_clock::now() - started;
    if (!ended) status_.SetCancel(true);  // lets the test end
    ASSERT_TRUE(ended) << "the run still waited on the silent web seed";

    EXPECT_FALSE(server_.requestsFor("/patch/data.zip").empty());
    EXPECT_EQ(status_.State(), c.endState);
    EXPECT_GE(took, kStallLimit * c.limitsWaited);
    EXPECT_LT(took, kStallLimit * c.limitsWaited + std::chrono::seconds(20));
    const std::string report = status_.Errors().Text();
    const auto messages = question_->Messages();
    if (c.endState == UPDATE_FAILED) {
        EXPECT_EQ(report.rfind("(001)", 0), 0u) << report;
        EXPECT_EQ(status_.Errors().Code(), 40);
        EXPECT_NE(report.find("DownloadStage::DownloadUpdate()"), std::string::npos) << report;
    } else {
        EXPECT_EQ(report, "");  // the player chose Exit
    }
    ASSERT_EQ(messages.size(), c.answers.size());
    for (const std::string& message : messages) {
        EXPECT_EQ(message.rfind("(001)", 0), 0u) << message;
        EXPECT_NE(message.find("\r\n" + server_.url("/patch/")), std::string::npos) << message;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Probe, StalledDownload,
    ::testing::Values(StalledRunCase{"InternetAnswersTheServerIsDown", 3, {}, UPDATE_FAILED, 1},
                      StalledRunCase{"NoInternetPlayerExits", -1, {kDialogExit}, UPDATE_CANCELED, 1},
                      StalledRunCase{
                          "NoInternetPlayerRetriesThenExits", -1, {kDialogRetry, kDialogExit}, UPDATE_CANCELED, 2}),
    [](const ::testing::TestParamInfo<StalledRunCase>& row) { return std::string(row.param.name); });

// One question per pack once met a trickling server's deadline each, and the
// client check one more: a start held minutes. After the first miss the run
// asks that server nothing more; the next run asks it afresh.
TEST_F(WorkerRun, ServerThatMissedADeadlineIsNotAskedAgainInTheRun) {
    settings_.GamePacksNames = {"a", "b", "c"};
    for (const char* pack : {"a", "b", "c"}) WriteFile(dir_ / "packs" / (std::string(pack) + ".so"), pack);
    options_.httpTimeouts.shortAnswer = std::chrono::milliseconds(500);
    pingResult_ = 3;  // the internet answers
    auto over = std::make_shared<std::atomic<bool>>(false);
    server_.server().Get("/info.php", [over](const httplib::Request& request, httplib::Response& response) {
        if (request.target.find("?Pack;") == std::string::npos) {
            response.set_content(Utf16("1"), "text/plain");
            return;
        }
        // Headers, then a byte every 100 ms of an answer announced at 1 MiB.
        response.set_content_provider(std::size_t{1} << 20, "text/plain",
                                      [over](std::size_t, std::size_t, httplib::DataSink& sink) {
                                          std::this_thread::sleep_for(std::chrono::milliseconds(100));
                                          return !*over && sink.write("x", 1);
                                      });
    });
    struct FreeTheServer {
        std::shared_ptr<std::atomic<bool>> over;
        ~FreeTheServer() { *over = true; }
    } freeTheServer{over};

    for (std::size_t run = 1; run <= 2; ++run) {
        status_.SetState(UPDATE_IDLE, 0);  // the last run's end is no end of this one
        RunningWorker worker(MakeWorker());
        ASSERT_TRUE(worker.WaitForState(UPDATE_COMPLETED)) << status_.State() << status_.Errors().Text();
        // The launcher question and the first pack's; no other pack's, nor the client's.
        EXPECT_EQ(server_.requestsFor("/info.php").size(), 2 * run) << "run " << run;
    }
}

// The start's settings download met the server's deadline: the first run
// does not wait on it again and ends as for a server that does not answer;
// the next run (Check update) asks it afresh.
TEST_F(WorkerRun, AServerSlowAtTheStartIsNotWaitedOnByTheFirstRun) {
    pingResult_ = 3;  // the internet answers
    options_.slowServers = {settings_.currentUpdateUrl};
    {
        RunningWorker worker(MakeWorker());
        ASSERT_TRUE(worker.WaitForState(UPDATE_FAILED)) << status_.State() << status_.Errors().Text();
    }
    EXPECT_TRUE(server_.requests().empty());

    options_.slowServers.clear();
    status_.SetState(UPDATE_IDLE, 0);
    status_.Errors().Clear();
    RunningWorker worker(MakeWorker());
    // This server answers no question, so the run fails again, after asking.
    ASSERT_TRUE(worker.WaitForState(UPDATE_FAILED)) << status_.State() << status_.Errors().Text();
    EXPECT_FALSE(server_.requestsFor("/release.xml").empty());
}

}  // namespace
}  // namespace launcher::testing
