/*
 * Keeps the published state of an update run and hands out copies of it. State, size text and
 * listener change under one mutex, while progress and the download figures are atomics that can be
 * stored without it. Separately, a per-thread pointer lets code that was never handed the status
 * object ask whether its run is cancelled.
 */
#include "core/status/UpdateStatus.h"

#include "core/trace/CallTrace.h"

namespace launcher {

int ProgressBarPosition(int state, int progress) {
    switch (state) {
    case LAUNCHER_DOWNLOADING:
    case CLIENT_DOWNLOADING: return progress * 255 / 100;
    case CLIENT_CHECKING: return progress * 43 / 100;
    case TORRENT_DOWNLOADING: return 43;
    // The patch stages share one bar in steps of 43, each starting where the one before ends at
    // 100: downloading at 50 gives 43 + 21 = 64, and extracting starts at 86.
    case PATCH_DOWNLOADING: return 43 + progress * 43 / 100;
    case PATCH_EXTRACTING: return 86 + progress * 43 / 100;
    case PATCH_INSTALLING: return 129 + progress * 43 / 100;
    case RESOURCES_EXTRACTING: return 172 + progress * 43 / 100;
    case UPDATE_COMPLETED: return 255;
    default: return 0;
    }
}

void UpdateStatus::SetState(int state, int progress) {
    std::lock_guard lock(stateLock_);
    state_ = state;
    progress_.store(progress, std::memory_order_relaxed);
    // Runs with stateLock_ held, which keeps the calls in publishing order; a listener that calls
    // GetState() or SetState() here would lock the mutex twice.
    if (listener_) listener_(state, progress);
}

void UpdateStatus::SetStateListener(std::function<void(int state, int progress)> listener) {
    std::lock_guard lock(stateLock_);
    listener_ = std::move(listener);
}

void UpdateStatus::SetStateProgress(int progress) { progress_.store(progress, std::memory_order_relaxed); }

StateSnapshot UpdateStatus::GetState() const {
    std::lock_guard lock(stateLock_);
    // Loaded once, as SetStateProgress() can store a new value meanwhile; the bar then matches the
    // progress returned with it.
    int progress = progress_.load(std::memory_order_relaxed);
    return StateSnapshot{state_, progress, ProgressBarPosition(state_, progress)};
}

StatusSnapshot UpdateStatus::Snapshot() const {
    std::lock_guard lock(stateLock_);
    StatusSnapshot snapshot;
    snapshot.state = state_;
    snapshot.progress = progress_.load(std::memory_order_relaxed);
    snapshot.bar = ProgressBarPosition(snapshot.state, snapshot.progress);
    snapshot.sizeText = sizeText_;
    snapshot.downloadRate = downloadRate_.load();
    snapshot.downloadDone = downloadDone_.load();
    snapshot.downloadTotal = downloadTotal_.load();
    // Lock order: the state lock, then the report's own.
    snapshot.errorReport = errors_.Text();
    snapshot.errorCode = errors_.Code();
    snapshot.reachability = reachability_.load();
    return snapshot;
}

int UpdateStatus::State() const {
    std::lock_guard lock(stateLock_);
    return state_;
}

void UpdateStatus::SetSizeText(std::string text) {
    std::lock_guard lock(stateLock_);
    sizeText_ = std::move(text);
}

std::string UpdateStatus::SizeText() const {
    std::lock_guard lock(stateLock_);
    return sizeText_;
}

void UpdateStatus::ThrowIfCanceled() const {
    if (IsCanceled()) {
        throw UpdateCanceled();
    }
}

namespace {
thread_local const UpdateStatus* t_boundStatus = nullptr;
}  // namespace

CancelScope::CancelScope(const UpdateStatus& status) : previous_(t_boundStatus) { t_boundStatus = &status; }

// Restoring the previous binding lets scopes nest, provided they end in reverse order on the
// thread that made them.
CancelScope::~CancelScope() { t_boundStatus = previous_; }

bool IsCanceled() { return t_boundStatus && t_boundStatus->IsCanceled(); }

void ThrowIfCanceled() {
    if (t_boundStatus) t_boundStatus->ThrowIfCanceled();
}

}  // namespace launcher
