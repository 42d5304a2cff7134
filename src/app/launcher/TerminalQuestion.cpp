/*
 * Puts a fault to the player through the console and turns the reply into a dialog result. The
 * message is reported first in every mode; a fixed mode then answers by itself, and otherwise the
 * prompt repeats until a known letter comes or the console gives no answer.
 */
#include "app/launcher/TerminalQuestion.h"

#include <chrono>
#include <thread>

#include "core/locale/Localizer.h"

namespace launcher {

TerminalQuestion::TerminalQuestion(std::shared_ptr<Console> console, OnError mode)
    : console_(std::move(console)), mode_(mode) {}

DialogResult TerminalQuestion::AskRetryOrExit(const std::string& caption, const std::string& message) {
    return AskExitOr(caption, message, "Retry");
}

DialogResult TerminalQuestion::AskExitOr(const std::string& caption, const std::string& message,
                                         const std::string& secondKey) {
    console_->Error(caption + ": " + message);
    if (mode_ == OnError::kExit) return kDialogExit;
    if (mode_ == OnError::kRetry) {
        // Unattended retries are spaced out so a lasting fault does not spin.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        return kDialogRetry;
    }
    const std::string letter = secondKey == "OK" ? "o" : "r";
    for (;;) {
        std::string answer;
        std::string prompt = "[" + getL(secondKey) + " " + letter + " / " + getL("Exit") + " e] ";
        if (!console_->Ask(prompt, answer)) return kDialogDismissed;
        // The capital is worked out from the small letter: 'r' - 'a' + 'A' is 'R'. Other replies,
        // an empty one included, ask again.
        if (answer == letter || answer == std::string(1, static_cast<char>(letter[0] - 'a' + 'A'))) return kDialogRetry;
        if (answer == "e" || answer == "E") return kDialogExit;
    }
}

void TerminalQuestion::ShowError(const std::string& message) { console_->Error(message); }

}  // namespace launcher
