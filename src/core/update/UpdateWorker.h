#pragma once
// Starting, stopping and restarting the one update worker of the process.

#include "core/update/UpdateThread.h"

namespace launcher {

// Options every later worker is started with (the front end sets them once).
void SetWorkerOptions(WorkerOptions options);

// Pauses 300 ms, removes the launcher updater and the torrent resume file,
// then starts a worker on a snapshot of the current settings.
void StartUpdateThread();

// Signals the stop event and waits for the worker to end: at most 3000 ms when
// `bounded`, else without limit. True when no worker is running afterwards.
bool StopUpdateThread(bool bounded);

// What Check update does: cancel, stop (unbounded), clear the flag, start.
void RestartUpdateThread();

bool UpdateThreadRunning();

}  // namespace launcher
