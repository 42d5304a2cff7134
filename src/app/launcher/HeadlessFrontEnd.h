#pragma once
// Watches the worker from the terminal: polls the published state every
// 500 ms, shows the status line with a progress bar, shows the error report
// and the core's diagnostics, and decides how the run ends.

#include <atomic>
#include <memory>
#include <string>

#include "app/launcher/Console.h"

namespace launcher {

enum ExitCode : int {
    kExitCompleted = 0,
    kExitFailed = 1,
    kExitCanceled = 2,
    kExitRestarting = 3,
};

class HeadlessFrontEnd {
public:
    HeadlessFrontEnd(std::shared_ptr<Console> console, std::string pingHost, int seedSeconds);
    // Runs until the update has ended (and the seeding time is over); returns
    // the exit code. `interrupts` counts Ctrl+C: the first cancels the update,
    // a second one stops waiting for the worker.
    int Run(const std::atomic<int>& interrupts);

private:
    void Show(int state, int progress, int bar);
    void ShowErrorReport();

    std::shared_ptr<Console> console_;
    std::string pingHost_;
    int seedSeconds_;
    bool internetReachable_ = false;
    bool probed_ = false;
};

}  // namespace launcher
