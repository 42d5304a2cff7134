#pragma once
// Watches the worker from the terminal: polls the published state every
// 500 ms, shows the status line with a progress bar, shows the error report
// and the core's diagnostics, and decides how the run ends.

#include <atomic>
#include <memory>
#include <string>

#include "app/launcher/Console.h"
#include "app/launcher/FrontEnd.h"
#include "app/launcher/TerminalQuestion.h"

namespace launcher {

enum ExitCode : int {
    kExitCompleted = 0,
    kExitFailed = 1,
    kExitCanceled = 2,
    kExitRestarting = 3,
};

class HeadlessFrontEnd : public FrontEnd {
public:
    // Shows `status` and watches `worker` (the app's, which outlive this).
    // `interrupts` counts Ctrl+C: the first cancels the update, a second one
    // stops waiting for the worker.
    HeadlessFrontEnd(UpdateStatus& status, WorkerRunner& worker, std::shared_ptr<Console> console,
                     std::shared_ptr<TerminalQuestion> question, std::string pingHost, int seedSeconds,
                     const std::atomic<int>& interrupts);

    bool Show() override { return true; }
    int Ask(const std::string& caption, const std::string& message, const std::string& secondKey) override;
    void ShowError(const std::string& message) override;
    // Nothing to show again: the terminal is where the player left it.
    void Restore() override {}
    // Runs until the update has ended (and the seeding time is over); returns
    // the exit code.
    int Run() override;

private:
    void Show(int state, int progress, int bar);
    void ShowErrorReport();

    UpdateStatus& status_;
    WorkerRunner& worker_;
    std::shared_ptr<Console> console_;
    std::shared_ptr<TerminalQuestion> question_;
    std::string pingHost_;
    int seedSeconds_;
    const std::atomic<int>& interrupts_;
    bool internetReachable_ = false;
    bool probed_ = false;
};

}  // namespace launcher
