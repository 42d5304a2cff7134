#include "app/launcher/TerminalQuestion.h"

#include <chrono>
#include <thread>

#include "core/locale/Localizer.h"

namespace launcher {

TerminalQuestion::TerminalQuestion(std::shared_ptr<Console> console, OnError mode)
    : console_(std::move(console)), mode_(mode) {}

int TerminalQuestion::AskRetryOrExit(const std::string& caption, const std::string& message) {
    console_->Error(caption + ": " + message);
    if (mode_ == OnError::Exit) return kDialogExit;
    if (mode_ == OnError::Retry) {
        // Unattended retries are spaced out so a lasting fault does not spin.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        return kDialogRetry;
    }
    for (;;) {
        std::string answer;
        std::string prompt = "[" + getL("Retry") + " r / " + getL("Exit") + " e] ";
        if (!console_->Ask(prompt, answer)) return kDialogDismissed;
        if (answer == "r" || answer == "R") return kDialogRetry;
        if (answer == "e" || answer == "E") return kDialogExit;
    }
}

void TerminalQuestion::ShowError(const std::string& message) { console_->Error(message); }

}  // namespace launcher
