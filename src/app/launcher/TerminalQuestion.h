#pragma once
// Answers the worker's Retry / Exit questions on the terminal, or by the
// --on-error choice when nobody is there to ask.

#include <memory>

#include "app/launcher/CommandLine.h"
#include "app/launcher/Console.h"
#include "core/status/UserQuestion.h"

namespace launcher {

class TerminalQuestion : public UserQuestion {
public:
    TerminalQuestion(std::shared_ptr<Console> console, OnError mode);
    DialogResult AskRetryOrExit(const std::string& caption, const std::string& message) override;
    // The same with another second button, labelled by the locale key
    // `secondKey`: "--on-error retry" chooses it, "exit" chooses Exit.
    DialogResult AskExitOr(const std::string& caption, const std::string& message, const std::string& secondKey);
    void ShowError(const std::string& message) override;

private:
    std::shared_ptr<Console> console_;
    OnError mode_;
};

}  // namespace launcher
