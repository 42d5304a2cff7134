#pragma once
// Starting, stopping and restarting the one update worker of the process.

#include <functional>

#include "core/update/UpdateThread.h"

namespace launcher {

// Options every later worker is started with (the front end sets them once).
void SetWorkerOptions(WorkerOptions options);

// Starts a worker on a snapshot of the current settings; the worker first
// pauses 300 ms and removes the launcher updater and the torrent resume file
// on its own thread, so the caller never waits.
void StartUpdateThread();

// Signals the stop event, answers an open question of the worker with Exit
// and waits for the worker to end: at most 3000 ms when `bounded`, else
// without limit. True when no worker is running afterwards. A restart not yet
// carried out is dropped.
bool StopUpdateThread(bool bounded);

// What Check update does: cancel, stop (unbounded), clear the flag, run
// `beforeStart` (the settings fetched again, say), start; the waiting done on
// a helper thread: returns at once. Nothing is started, and `beforeStart` is
// not run, when a stop comes first.
void RestartUpdateThread(std::function<void()> beforeStart = {});

bool UpdateThreadRunning();

}  // namespace launcher
