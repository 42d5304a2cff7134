#include "core/update/UpdateWorker.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "core/locale/Localizer.h"
#include "core/settings/LauncherSettings.h"
#include "core/status/UpdateStatus.h"
#include "core/status/UserQuestion.h"
#include "core/trace/CallTrace.h"
#include "core/trace/ErrorReport.h"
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

// The current worker's thread and whether it has finished. At most one worker
// runs at a time: every start stops the previous one first.
class WorkerRunner {
public:
    void SetOptions(WorkerOptions options) {
        std::lock_guard lock(mutex_);
        options_ = std::move(options);
        haveOptions_ = true;
    }

    // Starts a worker unless a stop was asked for after `generation` was
    // read (a restart that a stop overtook must not start anything).
    void Start(std::optional<unsigned> generation = std::nullopt) {
        LauncherSettings settings = SettingsSnapshot();
        WorkerOptions options = CurrentOptions();
        std::lock_guard lock(mutex_);
        if (generation && *generation != stopGeneration_) return;
        JoinFinishedLocked();
        // The report of an earlier run was shown already: this run's first
        // error sets the code and the message afresh.
        ClearErrorReport();
        // A stop meant for an earlier worker must not end this one.
        updateStatus().StopEvent().Reset();
        auto finished = std::make_shared<Completion>();
        try {
            thread_ = std::thread([settings = std::move(settings), options = std::move(options), finished]() mutable {
                PrepareRun(settings);
                if (!finished->stopRequested) {
                    CUpdateThread worker(std::move(settings), std::move(options));
                    worker.Run();
                }
                finished->Signal();
            });
        } catch (const std::system_error&) {
            ShowErrorBox(getL("UNKNOWN_ERROR_MSG"));
            throw LauncherError();
        }
        finished_ = finished;
    }

    bool Stop(bool bounded) {
        {
            std::lock_guard lock(mutex_);
            ++stopGeneration_;
        }
        return StopCurrent(bounded);
    }

    // Check update: the old worker is told to end and a helper thread waits
    // for it and starts the next one, so the caller (the window's thread)
    // never waits on a worker. One restart at a time.
    void Restart(std::function<void()> beforeStart) {
        unsigned generation = 0;
        {
            std::lock_guard lock(mutex_);
            if (restarting_) return;
            restarting_ = true;
            generation = stopGeneration_;
            if (restarter_.joinable()) restarter_.join();  // finished: restarting_ was false
        }
        updateStatus().SetCancel(true);
        updateStatus().StopEvent().Set();
        AnswerOpenQuestionsWithExit();
        std::lock_guard lock(mutex_);
        restarter_ = std::thread([this, generation, beforeStart = std::move(beforeStart)] {
            StopCurrent(false);
            updateStatus().SetCancel(false);
            if (beforeStart && !StopCameFirst(generation)) beforeStart();
            Start(generation);
            std::lock_guard done(mutex_);
            restarting_ = false;
        });
    }

    bool StopCameFirst(unsigned generation) {
        std::lock_guard lock(mutex_);
        return generation != stopGeneration_;
    }

    bool Running() {
        std::lock_guard lock(mutex_);
        return restarting_ || (finished_ && !finished_->Done());
    }

    ~WorkerRunner() {
        // At process exit a worker that did not end in time is left to the
        // system rather than blocking the exit.
        if (restarter_.joinable()) restarter_.detach();
        if (thread_.joinable()) {
            if (finished_ && finished_->Done())
                thread_.join();
            else
                thread_.detach();
        }
    }

private:
    struct Completion {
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

    WorkerOptions CurrentOptions() {
        std::lock_guard lock(mutex_);
        return haveOptions_ ? options_ : DefaultWorkerOptions();
    }

    void JoinFinishedLocked() {
        if (thread_.joinable() && finished_ && finished_->Done()) {
            thread_.join();
            finished_.reset();
        } else if (thread_.joinable()) {
            // A worker still running after a bounded stop: let it end alone.
            thread_.detach();
            finished_.reset();
        }
    }

    bool StopCurrent(bool bounded) {
        updateStatus().StopEvent().Set();
        AnswerOpenQuestionsWithExit();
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

    std::mutex mutex_;
    std::thread thread_;
    std::thread restarter_;
    bool restarting_ = false;
    unsigned stopGeneration_ = 0;
    std::shared_ptr<Completion> finished_;
    WorkerOptions options_;
    bool haveOptions_ = false;
};

WorkerRunner& Runner() {
    static WorkerRunner runner;
    return runner;
}

}  // namespace

void SetWorkerOptions(WorkerOptions options) { Runner().SetOptions(std::move(options)); }

void StartUpdateThread() {
    TRACE_FUNCTION();
    Runner().Start();
}

bool StopUpdateThread(bool bounded) {
    TRACE_FUNCTION();
    return Runner().Stop(bounded);
}

void RestartUpdateThread(std::function<void()> beforeStart) {
    TRACE_FUNCTION();
    Runner().Restart(std::move(beforeStart));
}

bool UpdateThreadRunning() { return Runner().Running(); }

}  // namespace launcher
