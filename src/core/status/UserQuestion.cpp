#include "core/status/UserQuestion.h"

#include <mutex>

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

int ShowMessageDialog(const std::string& caption, const std::string& message) {
    std::shared_ptr<UserQuestion> question;
    {
        std::lock_guard lock(Slot().mutex);
        question = Slot().question;
    }
    return question ? question->AskRetryOrExit(caption, message) : kDialogExit;
}

}  // namespace launcher
