/*
 * Runs one ping at a time on a detached thread and hands the verdict to the update status. The
 * thread holds its own reference to the mutex-guarded shared block, so the block outlives the
 * probe object when a ping is slow.
 */
#include "core/update/ReachabilityProbe.h"

#include <atomic>
#include <mutex>
#include <thread>

#include "core/status/UpdateStatus.h"
#include "platform/Ping.h"

namespace launcher {

struct ReachabilityProbe::Shared {
    std::function<int(const std::string&)> ping;
    // Where verdicts are published; none once the probe is gone.
    UpdateStatus* status;
    std::mutex mutex;
    bool running = false;
    bool answered = false;
    // Bumped by Forget: a verdict of an earlier failure is not published.
    unsigned generation = 0;
};

ReachabilityProbe::ReachabilityProbe(UpdateStatus& status, std::function<int(const std::string& host)> ping)
    : shared_(std::make_shared<Shared>()) {
    shared_->status = &status;
    shared_->ping = ping ? std::move(ping) : [](const std::string& host) { return platform::PingHost(host); };
}

ReachabilityProbe::~ReachabilityProbe() {
    std::lock_guard lock(shared_->mutex);
    shared_->status = nullptr;
}

void ReachabilityProbe::Request(const std::string& host) {
    unsigned generation = 0;
    {
        std::lock_guard lock(shared_->mutex);
        if (shared_->running || shared_->answered) return;
        shared_->running = true;
        generation = shared_->generation;
    }
    std::thread([shared = shared_, host, generation] {
        // The ping runs before the lock is taken, so Request, Forget and the destructor do not
        // wait for its time-out.
        Reachability verdict = shared->ping(host) != -1 ? Reachability::kReachable : Reachability::kUnreachable;
        std::lock_guard lock(shared->mutex);
        shared->running = false;
        // If Request captured generation 0 and Forget has since made it 1, the verdict is dropped,
        // but running is already false, so the next Request can start afresh.
        if (generation != shared->generation) return;
        shared->answered = true;
        if (shared->status) shared->status->SetReachability(verdict);
    }).detach();
}

void ReachabilityProbe::Forget() {
    std::lock_guard lock(shared_->mutex);
    ++shared_->generation;
    shared_->answered = false;
    shared_->status->SetReachability(Reachability::kUnknown);
}

}  // namespace launcher
