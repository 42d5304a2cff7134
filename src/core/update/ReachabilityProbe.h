#pragma once
// Tells "no internet" from "update server down" for the failed state without
// ever blocking the caller: a ping waits up to its time-out, which a window
// polling twice a second must never do on its own thread. At most one probe
// runs at a time, in the background; its verdict is published in the update
// status (StatusSnapshot::reachability) for the next tick to show.

#include <functional>
#include <memory>
#include <string>

namespace launcher {

class UpdateStatus;

class ReachabilityProbe {
public:
    // `ping` returns -1 for "no usable reply" as platform::PingHost does; the
    // real probe when empty.
    // Verdicts go to `status`.
    explicit ReachabilityProbe(UpdateStatus& status, std::function<int(const std::string& host)> ping = {});
    // A probe still running is left to finish alone; it touches only state it
    // shares, and publishes nothing once this object is gone.
    ~ReachabilityProbe();
    ReachabilityProbe(const ReachabilityProbe&) = delete;
    ReachabilityProbe& operator=(const ReachabilityProbe&) = delete;

    // Starts a probe of `host` unless one is running or this failure already has a verdict.
    void Request(const std::string& host);
    // The state left UPDATE_FAILED: the next failure gets a fresh probe.
    void Forget();

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

}  // namespace launcher
