#pragma once
// How the worker asks the player to retry or give up. The window answers on its
// own thread; the headless front end answers from the terminal or its option.

#include <memory>
#include <mutex>
#include <string>

namespace launcher {

// The values are what the front ends' dialogs return (QDialog results).
enum DialogResult : int {
    kDialogDismissed = 2,  // closed without choosing (Escape)
    kDialogRetry = 4,
    kDialogExit = 8,
};

class UserQuestion {
public:
    virtual ~UserQuestion() = default;
    // Blocks the calling thread until answered.
    virtual DialogResult AskRetryOrExit(const std::string& caption, const std::string& message) = 0;
    // An error box with an OK button; blocks until dismissed. The log (standard
    // error unless the front end installs a sink) when the front end has no box.
    virtual void ShowError(const std::string& message);
    // The worker is being stopped: a question still open must end as Exit at
    // once, so that the front end and the worker never wait on each other.
    virtual void AnswerOpenQuestionsWithExit() {}
};

// Where the worker's questions go: the front end installs its UserQuestion
// once it can answer. The app makes one and hands it to the worker and the
// front end. Thread-safe.
class QuestionSink {
public:
    void Install(std::shared_ptr<UserQuestion> question);

    // Asks through the installed front end; without one the answer is Exit,
    // so an unattended run never spins on a retry.
    DialogResult ShowMessageDialog(const std::string& caption, const std::string& message);

    // Ends an open question of the installed front end with Exit (see above).
    void AnswerOpenQuestionsWithExit();

    // Shows an error box through the installed front end, or logs the text
    // (LogLine) when there is none.
    void ShowErrorBox(const std::string& message);

private:
    std::shared_ptr<UserQuestion> Installed();

    std::mutex mutex_;
    std::shared_ptr<UserQuestion> question_;
};

}  // namespace launcher
