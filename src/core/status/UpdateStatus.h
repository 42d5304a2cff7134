#pragma once
// The status that the update worker publishes and the front ends poll: state,
// progress, the cancel flag, the stop event, the download rate, the size text
// and the run's error report. The app makes one and hands it to the worker
// and to the front end.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "core/status/AutoResetEvent.h"
#include "core/status/UpdateState.h"
#include "core/trace/ErrorReport.h"

namespace launcher {

struct StateSnapshot {
    int state;
    int progress;
    int bar;  // not clamped
};

// Whether the internet answers, for the failed state: "no internet" or
// "update server down". Unknown until a probe has answered.
enum class Reachability { kUnknown, kReachable, kUnreachable };

// Everything a front end shows, read in one go: the state cannot change
// half-way, and the worker records its error report before it publishes
// UPDATE_FAILED, so a failed state always comes with its report.
struct StatusSnapshot {
    int state = 0;
    int progress = 0;
    int bar = 0;  // not clamped
    std::string sizeText;
    std::uint64_t downloadRate = 0;
    // Bytes of the current download so far and in all (0 when none runs).
    std::uint64_t downloadDone = 0;
    std::uint64_t downloadTotal = 0;
    std::string errorReport;  // not taken: ErrorReport::Take() consumes it
    int errorCode = -1;
    Reachability reachability = Reachability::kUnknown;
};

class UpdateStatus {
public:
    void SetState(int state, int progress);
    // Progress alone, without the state lock (one aligned store).
    void SetStateProgress(int progress);
    StateSnapshot GetState() const;
    StatusSnapshot Snapshot() const;
    int State() const;
    // True once UPDATE_CANCELED is the published state.
    bool RunCanceled() const { return State() == UPDATE_CANCELED; }

    void SetReachability(Reachability verdict) { reachability_.store(verdict); }
    Reachability GetReachability() const { return reachability_.load(); }

    void SetCancel(bool cancel) { cancel_.store(cancel); }
    bool IsCanceled() const { return cancel_.load(); }
    // Throws UpdateCanceled when the cancel flag is set.
    void ThrowIfCanceled() const;

    AutoResetEvent& StopEvent() { return stopEvent_; }

    void SetDownloadRate(std::uint64_t bytesPerSecond) { downloadRate_.store(bytesPerSecond); }
    std::uint64_t DownloadRate() const { return downloadRate_.load(); }

    void SetSizeText(std::string text);
    void SetDownloadBytes(std::uint64_t done, std::uint64_t total) {
        downloadDone_.store(done);
        downloadTotal_.store(total);
    }
    std::string SizeText() const;

    // Called with every SetState, in order, on the publishing thread; lets
    // tests see states that last only an instant.
    void SetStateListener(std::function<void(int state, int progress)> listener);

    // The current run's error code and report; the worker records into it
    // before it publishes UPDATE_FAILED.
    ErrorReport& Errors() { return errors_; }
    const ErrorReport& Errors() const { return errors_; }

private:
    mutable std::mutex stateLock_;
    int state_ = UPDATE_IDLE;
    std::atomic<int> progress_{0};
    std::atomic<bool> cancel_{false};
    AutoResetEvent stopEvent_;
    std::atomic<std::uint64_t> downloadRate_{0};
    std::atomic<std::uint64_t> downloadDone_{0};
    std::atomic<std::uint64_t> downloadTotal_{0};
    std::atomic<Reachability> reachability_{Reachability::kUnknown};
    std::string sizeText_;                    // under stateLock_
    std::function<void(int, int)> listener_;  // under stateLock_
    ErrorReport errors_;
};

// Cancellation comes two ways. The front end sets the cancel flag; a stage
// polls it (IsCanceled) or leaves by exception (ThrowIfCanceled). The player's
// Exit in a worker's dialog publishes UPDATE_CANCELED instead, and the stages
// stop at the next RunCanceled().
//
// The libraries below the stages (HTTP requests, the delta decoder) end on
// the cancel flag without being handed the run: a thread that works for one
// (the worker, a settings download, a restart) binds its status for as long
// as it does, and these read the bound flag. Per thread by design, as the
// call trace is; a thread that binds none is never cancelled.
class CancelScope {
public:
    explicit CancelScope(const UpdateStatus& status);
    ~CancelScope();
    CancelScope(const CancelScope&) = delete;
    CancelScope& operator=(const CancelScope&) = delete;

private:
    const UpdateStatus* previous_;
};

// The cancel flag of the status the calling thread is bound to.
bool IsCanceled();
// Throws UpdateCanceled when that flag is set.
void ThrowIfCanceled();

}  // namespace launcher
