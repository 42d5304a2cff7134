#pragma once
// Keeps the launcher to one instance per user and lets a second start ask the
// running one to show its window again.
//
// The instance lock is an flock on "<name>-<uid>.lock" in a folder only this
// user can change: $XDG_RUNTIME_DIR, else "OstrandOnlineLauncher" in
// $XDG_CACHE_HOME or ~/.cache (made owner-only), never a shared folder such
// as the temporary one, where another user could hold the lock first. The
// kernel drops the lock when the process ends, however it ends. The running
// instance listens for restore requests on the unix socket
// "<name>-<uid>.sock" beside it, and each end hangs up on a peer that runs
// as another user.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace launcher::platform {

class SingleInstance {
public:
    // `name` identifies the application ("OstrandOnlineLauncherApp").
    explicit SingleInstance(std::string name);
    // Stops the listener (joining its thread) and releases the lock.
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Tries for up to `timeout` to become the one running instance. Always
    // true when there is no guard (see GuardProblem).
    bool Acquire(std::chrono::milliseconds timeout);
    // Empty while the guard works; else why there is none (no private folder
    // for the lock). Every start then runs: a lock that cannot be placed
    // safely must not become a way to keep the player out.
    const std::string& GuardProblem() const;
    // Called by the running instance once it holds the lock: `onRestore` runs
    // (on a background thread) whenever another start asks for the window.
    // False when the lock is not held or the socket cannot be set up.
    bool ListenForRestore(std::function<void()> onRestore);
    // Called by a second start: asks the running instance to restore its window.
    // True when the request was delivered. Nothing is sent to a listener that
    // runs as another user.
    bool RequestRestore();
    // Empty, or why the last ListenForRestore or RequestRestore failed for a
    // reason other than a missing guard or nobody listening yet: the restore
    // channel is taken by, or answered by, a process of another user.
    const std::string& RestoreProblem() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace launcher::platform
