// The start-up's running-client check: one question for all clients, the
// second question when a client cannot be ended, and the real thing against
// a running program named like the client.

#include <unistd.h>

#include <deque>
#include <filesystem>
#include <random>

#include <gtest/gtest.h>

#include "app/launcher/RunningClient.h"
#include "core/locale/Localizer.h"
#include "core/status/UserQuestion.h"
#include "platform/Processes.h"
#include "support/TempDir.h"

namespace launcher {
namespace {

namespace fs = std::filesystem;

// Clients that are "running" until ended, ends that succeed or fail, answers
// from a script; everything asked is kept.
struct Script {
    Script(int runningClients, std::deque<bool> endOutcomes, std::deque<int> scriptedAnswers)
        : clients(runningClients), ends(std::move(endOutcomes)), answers(std::move(scriptedAnswers)) {}

    int clients;
    std::deque<bool> ends;  // the outcome of each end; success when used up
    std::deque<int> answers;
    std::vector<std::string> asked;  // message + "/" + second button key
    int endCalls = 0;

    RunningClientHooks Hooks() {
        RunningClientHooks hooks;
        // Any valid handle stands for a client; this process's is at hand.
        hooks.find = [this] { return clients > 0 ? platform::ProcessHandle(::getpid()) : platform::ProcessHandle(); };
        hooks.end = [this](platform::ProcessHandle&) {
            ++endCalls;
            bool ended = ends.empty() ? true : ends.front();
            if (!ends.empty()) ends.pop_front();
            if (ended) --clients;
            return ended;
        };
        hooks.ask = [this](const std::string& caption, const std::string& message, const std::string& secondKey) {
            EXPECT_EQ(caption, getL("Error"));
            asked.push_back(message + "/" + secondKey);
            int answer = answers.empty() ? kDialogExit : answers.front();
            if (!answers.empty()) answers.pop_front();
            return answer;
        };
        return hooks;
    }
};

const std::string kFound = getL("FindClientVarnel") + "/OK";
const std::string kEndFailed = getL("KillProcessClientVarnelFail") + "/Retry";

TEST(CheckRunningClient, NoClientAsksNothing) {
    Script script(0, {}, {});
    EXPECT_FALSE(CheckRunningClient(script.Hooks()));
    EXPECT_TRUE(script.asked.empty());
}

TEST(CheckRunningClient, OkEndsEveryClientAfterOneQuestion) {
    Script script(2, {}, {kDialogRetry});
    EXPECT_FALSE(CheckRunningClient(script.Hooks()));
    EXPECT_EQ(script.asked, std::vector<std::string>{kFound});
    EXPECT_EQ(script.endCalls, 2);
}

TEST(CheckRunningClient, AnythingButOkEndsTheLauncherAndLeavesTheClient) {
    for (int answer : {kDialogExit, kDialogDismissed}) {
        Script script(1, {}, {answer});
        EXPECT_TRUE(CheckRunningClient(script.Hooks())) << answer;
        EXPECT_EQ(script.endCalls, 0) << answer;
    }
}

TEST(CheckRunningClient, AClientThatWillNotEndAsksRetryOrExit) {
    // Retry once, and the second end works.
    Script retried(1, {false, true}, {kDialogRetry, kDialogRetry});
    EXPECT_FALSE(CheckRunningClient(retried.Hooks()));
    EXPECT_EQ(retried.asked, (std::vector<std::string>{kFound, kEndFailed}));
    EXPECT_EQ(retried.endCalls, 2);

    Script gaveUp(1, {false}, {kDialogRetry, kDialogExit});
    EXPECT_TRUE(CheckRunningClient(gaveUp.Hooks()));
    EXPECT_EQ(gaveUp.asked, (std::vector<std::string>{kFound, kEndFailed}));
}

// A running program under a name no other process has.
class RunningClient : public ::testing::Test {
protected:
    void SetUp() override {
        name_ = "Varnel-" + std::to_string(std::random_device{}()) + ".exe";
        fs::copy_file("/bin/sleep", dir_ / name_);
        client_ = platform::StartProcess(dir_ / name_, {"60"}, dir_.path());
        ASSERT_TRUE(client_.valid());
    }
    void TearDown() override {
        client_.Terminate();
        client_.Wait(std::chrono::seconds(5));
    }

    bool ClientRuns() {
        return client_.Wait(std::chrono::milliseconds(0)) == platform::ProcessHandle::WaitResult::kTimedOut;
    }

    testing::TempDir dir_;
    std::string name_;
    platform::ProcessHandle client_;
};

TEST_F(RunningClient, OkEndsIt) {
    int questions = 0;
    auto ok = [&](const std::string&, const std::string&, const std::string&) { return ++questions, kDialogRetry; };
    EXPECT_FALSE(CheckRunningClient(PlayerClientHooks(name_, ok)));
    EXPECT_EQ(questions, 1);
    EXPECT_FALSE(ClientRuns());
}

TEST_F(RunningClient, ExitLeavesItRunning) {
    auto exit = [](const std::string&, const std::string&, const std::string&) { return kDialogExit; };
    EXPECT_TRUE(CheckRunningClient(PlayerClientHooks(name_, exit)));
    EXPECT_TRUE(ClientRuns());
}

}  // namespace
}  // namespace launcher
