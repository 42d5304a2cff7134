#pragma once
// Starting, stopping and restarting the update worker. The app makes one
// WorkerRunner with the status and the question sink it shares with the
// front end; at most one worker runs at a time.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "core/status/UpdateStatus.h"
#include "core/status/UserQuestion.h"
#include "core/update/WorkerOptions.h"

namespace launcher {

class WorkerRunner {
public:
    // `status` and `questions` outlive this object and every worker it starts.
    WorkerRunner(UpdateStatus& status, QuestionSink& questions);
    // A worker that did not end in time is left to the system rather than
    // blocking the launcher's exit (which follows at once).
    ~WorkerRunner();
    WorkerRunner(const WorkerRunner&) = delete;
    WorkerRunner& operator=(const WorkerRunner&) = delete;

    // Starts a worker with `options` on a snapshot of the current settings;
    // restarts use the same options. The worker first pauses 300 ms and
    // removes the launcher updater and the torrent resume file on its own
    // thread, so the caller never waits.
    void StartUpdateThread(WorkerOptions options);

    // Signals the stop event, answers an open question of the worker with Exit
    // and waits for the worker to end: at most 3000 ms when `bounded`, else
    // without limit. True when no worker is running afterwards. A restart not
    // yet carried out is dropped.
    bool StopUpdateThread(bool bounded);

    // What Check update does: cancel, stop (unbounded), clear the flag, run
    // `beforeStart` (the settings fetched again, say), start with the last
    // options; the waiting done on a helper thread: returns at once. Nothing
    // is started, and `beforeStart` is not run, when a stop comes first.
    void RestartUpdateThread(std::function<void()> beforeStart = {});

    bool UpdateThreadRunning();

private:
    struct Completion;

    // Starts a worker unless a stop was asked for after `generation` was
    // read (a restart that a stop overtook must not start anything).
    void Start(std::optional<unsigned> generation = std::nullopt);
    bool StopCameFirst(unsigned generation);
    WorkerOptions CurrentOptions();
    void JoinFinishedLocked();
    bool StopCurrent(bool bounded);

    UpdateStatus& status_;
    QuestionSink& questions_;
    std::mutex mutex_;
    std::thread thread_;
    std::thread restarter_;
    bool restarting_ = false;
    unsigned stopGeneration_ = 0;
    std::shared_ptr<Completion> finished_;
    std::optional<WorkerOptions> options_;
};

}  // namespace launcher
