/*
 * Backs the update worker tests with a local HTTP server, a scripted dialog and settings that
 * point at the local machine. SetUp installs the dialog and fills in settings and options, a test
 * may then adjust these, and MakeWorker builds the worker from them. Scripted answers, messages
 * and seen queries are kept under locks because they can be reached from threads other than the
 * test's.
 */
#include "WorkerFixture.h"

#include "core/status/UpdateStatus.h"
#include "core/trace/ErrorReport.h"

namespace launcher::testing {

DialogResult ScriptedQuestion::AskRetryOrExit(const std::string&, const std::string& message) {
    std::lock_guard lock(mutex_);
    messages_.push_back(message);
    // An exhausted script answers exit, so an unexpected question ends the retries instead of
    // repeating them forever.
    if (answers_.empty()) return kDialogExit;
    int answer = answers_.front();
    answers_.pop_front();
    return static_cast<DialogResult>(answer);
}

void ScriptedQuestion::ShowError(const std::string& message) {
    std::lock_guard lock(mutex_);
    messages_.push_back(message);
}

void ScriptedQuestion::Script(std::vector<int> answers) {
    std::lock_guard lock(mutex_);
    answers_.assign(answers.begin(), answers.end());
}

std::vector<std::string> ScriptedQuestion::Messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
}

void WorkerFixture::SetUp() {
    questions_.Install(question_);
    settings_.programFolder = dir_.path();
    settings_.currentUpdateUrl = server_.url("/");
    settings_.endpoints.pingHost = "127.0.0.1";
    settings_.endpoints.seedServer = "127.0.0.1";
    options_.launcherExecutable = dir_ / "launcher-under-test";
    WriteFile(options_.launcherExecutable, "not an executable with a version");
    options_.updatePublicKey = LAUNCHER_TEST_PUBLIC_KEY;
    // pingResult_ is read when the ping runs, so a test can still change it after SetUp.
    options_.ping = [this](const std::string&) { return pingResult_; };
}

void WorkerFixture::TearDown() { questions_.Install(nullptr); }

void WorkerFixture::ServeAnswers(std::function<std::string(const std::string& query)> answer) {
    server_.server().Get("/info.php", [this, answer](const httplib::Request& request, httplib::Response& response) {
        // Keeps what follows the question mark: /info.php?Pack;audio;1 gives Pack;audio;1. Without
        // one, npos + 1 wraps to 0 and the whole target is kept.
        std::string query = request.target.substr(request.target.find('?') + 1);
        {
            std::lock_guard lock(queriesMutex_);
            queries_.push_back(query);
        }
        // answer runs outside the lock, so it may itself call QueriesSeen without a deadlock.
        response.set_content(Utf16(answer(query)), "text/plain; charset=utf-16le");
    });
}

std::unique_ptr<CUpdateThread> WorkerFixture::MakeWorker() {
    return std::make_unique<CUpdateThread>(settings_, options_, status_, questions_);
}

std::filesystem::path WorkerFixture::Folder(const std::string& relative) const { return dir_.path() / relative; }

std::vector<std::string> WorkerFixture::QueriesSeen() const {
    std::lock_guard lock(queriesMutex_);
    return queries_;
}

}  // namespace launcher::testing
