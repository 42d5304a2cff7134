#pragma once
// A worker on a temporary installation, talking to an in-process update server.

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/settings/LauncherSettings.h"
#include "core/status/UpdateStatus.h"
#include "core/status/UserQuestion.h"
#include "core/update/StageError.h"
#include "core/update/UpdateThread.h"
#include "support/TempDir.h"
#include "support/TestHttpServer.h"
#include "support/TestRelease.h"
#include "support/Utf16.h"

namespace launcher::testing {

// Answers the worker's questions from a script; Exit once the script is used up.
class ScriptedQuestion : public UserQuestion {
public:
    DialogResult AskRetryOrExit(const std::string& caption, const std::string& message) override;
    void ShowError(const std::string& message) override;

    void Script(std::vector<int> answers);
    std::vector<std::string> Messages() const;

private:
    mutable std::mutex mutex_;
    std::deque<int> answers_;
    std::vector<std::string> messages_;
};

class WorkerFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Answers "info.php?<query>" with the UTF-16 text `answer(query)` returns.
    void ServeAnswers(std::function<std::string(const std::string& query)> answer);
    std::unique_ptr<CUpdateThread> MakeWorker();
    std::filesystem::path Folder(const std::string& relative) const;
    std::vector<std::string> QueriesSeen() const;

    // What the app would hand the worker; this thread's downloads end on its flag.
    UpdateStatus status_;
    QuestionSink questions_;
    CancelScope cancelScope_{status_};
    TempDir dir_;
    TestHttpServer server_;
    TestRelease release_{server_};
    LauncherSettings settings_;
    WorkerOptions options_;
    int pingResult_ = 3;
    std::shared_ptr<ScriptedQuestion> question_ = std::make_shared<ScriptedQuestion>();

private:
    mutable std::mutex queriesMutex_;
    std::vector<std::string> queries_;
};

}  // namespace launcher::testing
