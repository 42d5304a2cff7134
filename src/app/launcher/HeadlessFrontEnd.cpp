/*
 * Runs the update without a window: a loop polls the state the worker publishes, prints it, and
 * turns the way the run ended into the process's exit code. Each pass takes one snapshot, shows
 * it, decides whether to return, and otherwise waits in short ticks that can end early. The worker
 * is watched through the shared status and its running flag, and the cancel request goes back
 * through that same status.
 */
#include "app/launcher/HeadlessFrontEnd.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "core/status/ProgressText.h"
#include "core/status/StatusText.h"
#include "core/status/UpdateStatus.h"
#include "core/trace/ErrorReport.h"
#include "core/update/UpdateWorker.h"
#include "platform/Ping.h"

namespace launcher {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPollPeriod = std::chrono::milliseconds(500);
constexpr auto kTick = std::chrono::milliseconds(50);

std::string ProgressBar(int bar) {
    constexpr int kWidth = 24;
    // bar runs from 0 to 255: 128 gives 128 * 24 / 255 = 12, so 12 marks and 12 dashes. The clamp
    // keeps both counts from going negative.
    int filled = std::clamp(bar, 0, 255) * kWidth / 255;
    return "[" + std::string(filled, '#') + std::string(kWidth - filled, '-') + "] ";
}

bool IsEndOfRun(int state) {
    return state == UPDATE_COMPLETED || state == UPDATE_CANCELED || state == UPDATE_FAILED;
}

int ExitCodeFor(int state) {
    switch (state) {
    case UPDATE_COMPLETED: return kExitCompleted;
    case UPDATE_CANCELED: return kExitCanceled;
    case LAUNCHER_RESTARTING: return kExitRestarting;
    // A worker that stopped in any other state, such as in the middle of a download, counts as
    // failed.
    default: return kExitFailed;
    }
}

}  // namespace

HeadlessFrontEnd::HeadlessFrontEnd(UpdateStatus& status, WorkerRunner& worker, std::shared_ptr<Console> console,
                                   std::shared_ptr<TerminalQuestion> question, std::string pingHost, int seedSeconds,
                                   const std::atomic<int>& interrupts)
    : status_(status),
      worker_(worker),
      console_(std::move(console)),
      question_(std::move(question)),
      pingHost_(std::move(pingHost)),
      seedSeconds_(seedSeconds),
      interrupts_(interrupts) {}

int HeadlessFrontEnd::Ask(const std::string& caption, const std::string& message, const std::string& secondKey) {
    return question_->AskExitOr(caption, message, secondKey);
}

void HeadlessFrontEnd::ShowError(const std::string& message) { console_->Error(message); }

void HeadlessFrontEnd::Show(int state, int progress, int bar) {
    if (state < 1 || state > 20) return;
    if (state == UPDATE_FAILED && !probed_) {
        // The probe blocks for up to its time-out, so it runs once per failure.
        internetReachable_ = platform::PingHost(pingHost_) != -1;
        probed_ = true;
    }
    const StatusSnapshot status = status_.Snapshot();
    StatusInputs inputs{state, progress, status.sizeText, status.downloadRate, internetReachable_};
    if (auto line = BuildStatusLine(inputs)) {
        std::string text = line->text;
        if (state == PATCH_DOWNLOADING) {
            std::string left = TimeLeftText(status.downloadDone, status.downloadTotal, status.downloadRate);
            if (!left.empty()) text += " - " + left;
        }
        // The bar is left out where there is no terminal: there each changed text is printed as a
        // new line, and a moving bar would add many.
        console_->ShowStatus(console_->Interactive() ? ProgressBar(bar) + text : text);
    }
}

void HeadlessFrontEnd::ShowErrorReport() {
    std::string report = status_.Errors().Take();
    if (!report.empty()) console_->Error(FormatErrorBox(report, status_.Errors().Code()));
}

int HeadlessFrontEnd::Run() {
    const std::atomic<int>& interrupts = interrupts_;
    bool cancelSent = false;
    std::optional<Clock::time_point> seedUntil;
    for (;;) {
        StateSnapshot snapshot = status_.GetState();
        Show(snapshot.state, snapshot.progress, snapshot.bar);
        // Leaving the failed state allows a new probe at the next failure.
        if (snapshot.state != UPDATE_FAILED) probed_ = false;
        if (snapshot.state == UPDATE_FAILED) ShowErrorReport();

        bool running = worker_.UpdateThreadRunning();
        if (snapshot.state == UPDATE_COMPLETED && running) {
            // Completed with the worker still running is the seeding time. The deadline is set
            // once, at the first such pass; with 0 seconds it is already reached and the run ends
            // in the same pass. An interrupt here still returns completed, as the update itself is
            // done.
            if (!seedUntil) seedUntil = Clock::now() + std::chrono::seconds(seedSeconds_);
            if (Clock::now() >= *seedUntil || interrupts > 0) return kExitCompleted;
        } else if (!running) {
            ShowErrorReport();
            return ExitCodeFor(snapshot.state);
        } else if (interrupts > 1) {
            return kExitCanceled;
        }

        auto next = Clock::now() + kPollPeriod;
        while (Clock::now() < next) {
            if (interrupts > 0 && !cancelSent) {
                status_.SetCancel(true);
                cancelSent = true;
                break;
            }
            // A worker that ended on a cancel is answered at once: Ctrl+C and
            // SIGTERM end the launcher within a second.
            if (cancelSent && !worker_.UpdateThreadRunning()) break;
            // So is the end of a run: a script waiting on the launcher need
            // not wait for the next status line.
            if (const int state = status_.State(); state != snapshot.state && IsEndOfRun(state)) break;
            // About ten ticks make up one poll period. An end state that was already shown does
            // not break the wait above, so the loop keeps sleeping while it seeds.
            std::this_thread::sleep_for(kTick);
        }
    }
}

}  // namespace launcher
