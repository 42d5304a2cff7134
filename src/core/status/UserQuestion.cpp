#include "core/status/UserQuestion.h"

#include <mutex>

#include "core/trace/Log.h"

namespace launcher {
namespace {

struct QuestionSlot {
    std::mutex mutex;
    std::shared_ptr<UserQuestion> question;
};

QuestionSlot& Slot() {
    static QuestionSlot slot;
    return slot;
}

}  // namespace

void InstallUserQuestion(std::shared_ptr<UserQuestion> question) {
    std::lock_guard lock(Slot().mutex);
    Slot().question = std::move(question);
}

void UserQuestion::ShowError(const std::string& message) { LogLine(message); }

namespace {
std::shared_ptr<UserQuestion> Installed() {
    std::lock_guard lock(Slot().mutex);
    return Slot().question;
}
}  // namespace

DialogResult ShowMessageDialog(const std::string& caption, const std::string& message) {
    std::shared_ptr<UserQuestion> question = Installed();
    return question ? question->AskRetryOrExit(caption, message) : kDialogExit;
}

void AnswerOpenQuestionsWithExit() {
    if (std::shared_ptr<UserQuestion> question = Installed()) question->AnswerOpenQuestionsWithExit();
}

void ShowErrorBox(const std::string& message) {
    if (std::shared_ptr<UserQuestion> question = Installed()) {
        question->ShowError(message);
    } else {
        LogLine(message);
    }
}

}  // namespace launcher
