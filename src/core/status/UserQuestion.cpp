/*
 * Passes the worker's questions and error messages to whichever UserQuestion is installed, with
 * Exit or a log line as the fallback when there is none.
 */
#include "core/status/UserQuestion.h"

#include "core/trace/Log.h"

namespace launcher {

void UserQuestion::ShowError(const std::string& message) { LogLine(message); }

void QuestionSink::Install(std::shared_ptr<UserQuestion> question) {
    std::lock_guard lock(mutex_);
    question_ = std::move(question);
}

std::shared_ptr<UserQuestion> QuestionSink::Installed() {
    std::lock_guard lock(mutex_);
    return question_;
}

DialogResult QuestionSink::ShowMessageDialog(const std::string& caption, const std::string& message) {
    // The copy outlives the lock, so AnswerOpenQuestionsWithExit() can still get the mutex while
    // this call blocks, and a replaced question stays alive.
    std::shared_ptr<UserQuestion> question = Installed();
    return question ? question->AskRetryOrExit(caption, message) : kDialogExit;
}

void QuestionSink::AnswerOpenQuestionsWithExit() {
    if (std::shared_ptr<UserQuestion> question = Installed()) question->AnswerOpenQuestionsWithExit();
}

void QuestionSink::ShowErrorBox(const std::string& message) {
    if (std::shared_ptr<UserQuestion> question = Installed()) {
        question->ShowError(message);
    } else {
        LogLine(message);
    }
}

}  // namespace launcher
