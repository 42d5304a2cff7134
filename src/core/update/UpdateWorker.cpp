#include "core/update/UpdateWorker.h"

#include <atomic>
#include <condition_variable>

#include "core/locale/Localizer.h"
#include "core/settings/LauncherSettings.h"
#include "core/trace/CallTrace.h"
#include "core/trace/ErrorReport.h"
#include "core/update/UpdateThread.h"
#include "platform/FileSystem.h"

namespace launcher {
namespace {

// What every worker does first, on its own thread so that no front end waits
// for it.
void PrepareRun(const LauncherSettings& settings) {
    TRACE_FUNCTION();
    // Right after a self-update the updater that started this launcher may
    // still be ending; the pause lets it go before its file is deleted below.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    platform::ClearReadOnlyAndDelete(platform::JoinSetting(settings.programFolder, "", settings.UpdaterFilename));
    platform::ClearReadOnlyAndDelete(
        platform::JoinSetting(settings.programFolder, settings.TempFolder, settings.ResumeDataFilename));
}

}  // namespace

// Whether the current worker has finished.
struct WorkerRunner::Completion {
    std::mutex mutex;
    std::condition_variable signal;
    bool done = false;
    std::atomic<bool> stopRequested{false};
    void Signal() {
        {
            std::lock_guard lock(mutex);
            done = true;
        }
        signal.notify_all();
    }
    void Wait() {
        std::unique_lock lock(mutex);
        signal.wait(lock, [this] { return done; });
    }
    bool WaitFor(std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex);
        return signal.wait_for(lock, timeout, [this] { return done; });
    }
    bool Done() {
        std::lock_guard lock(mutex);
        return done;
    }
};

WorkerRunner::WorkerRunner(UpdateStatus& status, QuestionSink& questions) : status_(status), questions_(questions) {}

WorkerRunner::~WorkerRunner() {
    bool workerEnded = false;
    {
        std::lock_guard lock(mutex_);
        workerEnded = !finished_ || finished_->Done();
    }
    // With the worker ended a restarter has nothing left to wait for: it
    // finds the stop that came first and ends at once.
    if (restarter_.joinable()) {
        if (workerEnded)
            restarter_.join();
        else
            restarter_.detach();
    }
    if (thread_.joinable()) {
        if (workerEnded)
            thread_.join();
        else
            thread_.detach();
    }
}

void WorkerRunner::StartUpdateThread(WorkerOptions options) {
    TRACE_FUNCTION();
    {
        std::lock_guard lock(mutex_);
        options_ = std::move(options);
    }
    Start();
}

bool WorkerRunner::StopUpdateThread(bool bounded) {
    TRACE_FUNCTION();
    {
        std::lock_guard lock(mutex_);
        ++stopGeneration_;
    }
    return StopCurrent(bounded);
}

// Check update: the old worker is told to end and a helper thread waits for
// it and starts the next one, so the caller (the window's thread) never
// waits on a worker. One restart at a time.
void WorkerRunner::RestartUpdateThread(std::function<void()> beforeStart) {
    TRACE_FUNCTION();
    unsigned generation = 0;
    {
        std::lock_guard lock(mutex_);
        if (restarting_) return;
        restarting_ = true;
        generation = stopGeneration_;
        if (restarter_.joinable()) restarter_.join();  // finished: restarting_ was false
    }
    status_.SetCancel(true);
    status_.StopEvent().Set();
    questions_.AnswerOpenQuestionsWithExit();
    std::lock_guard lock(mutex_);
    restarter_ = std::thread([this, generation, beforeStart = std::move(beforeStart)] {
        // The settings download in `beforeStart` ends on the run's cancel flag.
        CancelScope cancelScope(status_);
        StopCurrent(false);
        status_.SetCancel(false);
        if (beforeStart && !StopCameFirst(generation)) beforeStart();
        Start(generation);
        std::lock_guard done(mutex_);
        restarting_ = false;
    });
}

bool WorkerRunner::UpdateThreadRunning() {
    std::lock_guard lock(mutex_);
    return restarting_ || (finished_ && !finished_->Done());
}

void WorkerRunner::Start(std::optional<unsigned> generation) {
    LauncherSettings settings = SettingsSnapshot();
    WorkerOptions options = CurrentOptions();
    std::lock_guard lock(mutex_);
    if (generation && *generation != stopGeneration_) return;
    JoinFinishedLocked();
    // The report of an earlier run was shown already: this run's first
    // error sets the code and the message afresh.
    status_.Errors().Clear();
    // A stop meant for an earlier worker must not end this one.
    status_.StopEvent().Reset();
    auto finished = std::make_shared<Completion>();
    try {
        thread_ = std::thread([this, settings = std::move(settings), options = std::move(options), finished]() mutable {
            PrepareRun(settings);
            if (!finished->stopRequested) {
                CUpdateThread worker(std::move(settings), std::move(options), status_, questions_);
                worker.Run();
            }
            finished->Signal();
        });
    } catch (const std::system_error&) {
        questions_.ShowErrorBox(getL("UNKNOWN_ERROR_MSG"));
        throw LauncherError();
    }
    finished_ = finished;
}

bool WorkerRunner::StopCameFirst(unsigned generation) {
    std::lock_guard lock(mutex_);
    return generation != stopGeneration_;
}

WorkerOptions WorkerRunner::CurrentOptions() {
    std::lock_guard lock(mutex_);
    return options_ ? *options_ : DefaultWorkerOptions();
}

void WorkerRunner::JoinFinishedLocked() {
    if (thread_.joinable() && finished_ && finished_->Done()) {
        thread_.join();
        finished_.reset();
    } else if (thread_.joinable()) {
        // A worker still running after a bounded stop: let it end alone.
        thread_.detach();
        finished_.reset();
    }
}

bool WorkerRunner::StopCurrent(bool bounded) {
    status_.StopEvent().Set();
    questions_.AnswerOpenQuestionsWithExit();
    std::shared_ptr<Completion> finished;
    {
        std::lock_guard lock(mutex_);
        finished = finished_;
    }
    if (!finished) return true;
    finished->stopRequested = true;
    bool ended = bounded ? finished->WaitFor(std::chrono::milliseconds(3000)) : (finished->Wait(), true);
    std::lock_guard lock(mutex_);
    if (ended && finished_ == finished) JoinFinishedLocked();
    return ended;
}

}  // namespace launcher
