/*
 * Holds a probe's ping blocked until the test hands it an answer, so the states before, during and
 * after a probe can be checked without a network. The probe runs the ping off the calling thread
 * and writes its verdict into the shared UpdateStatus, which the tests poll. Forget puts the
 * verdict back to unknown, and the answer to a request made before it must not show up afterwards.
 */
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "core/status/UpdateStatus.h"
#include "core/update/ReachabilityProbe.h"

namespace launcher {
namespace {

// A ping that answers only when the test lets it.
class HeldPing {
public:
    int Ping(const std::string&) {
        ++calls;
        std::unique_lock lock(mutex_);
        // The predicate makes the order irrelevant: an Answer given before Ping gets here is kept
        // in answer_ and taken at once.
        released_.wait(lock, [this] { return answer_.has_value(); });
        int answer = *answer_;
        // Taking the answer empties it, so the next Ping blocks again instead of reusing the old
        // number.
        answer_.reset();
        return answer;
    }
    void Answer(int answer) {
        {
            std::lock_guard lock(mutex_);
            answer_ = answer;
        }
        released_.notify_all();
    }
    std::atomic<int> calls{0};

private:
    std::mutex mutex_;
    std::condition_variable released_;
    std::optional<int> answer_;
};

// Polls for up to 2000 x 5 ms, about 10 seconds, and returns kUnknown if no verdict came, which
// the caller's expectation then reports.
Reachability WaitForVerdict(const UpdateStatus& status) {
    for (int i = 0; i < 2000 && status.GetReachability() == Reachability::kUnknown; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return status.GetReachability();
}

TEST(ReachabilityProbeTest, ProbesInTheBackgroundOneAtATimeAndPublishesTheVerdict) {
    UpdateStatus status;
    auto ping = std::make_shared<HeldPing>();
    ReachabilityProbe probe(status, [ping](const std::string& host) { return ping->Ping(host); });

    // The caller never waits for the ping; a second request while one runs starts nothing.
    probe.Request("127.0.0.1");
    probe.Request("127.0.0.1");
    EXPECT_EQ(status.GetReachability(), Reachability::kUnknown);
    ping->Answer(12);
    EXPECT_EQ(WaitForVerdict(status), Reachability::kReachable);
    EXPECT_EQ(ping->calls.load(), 1);

    // The same failure keeps its verdict; the next one is probed afresh.
    probe.Request("127.0.0.1");
    EXPECT_EQ(ping->calls.load(), 1);
    probe.Forget();
    EXPECT_EQ(status.GetReachability(), Reachability::kUnknown);
    probe.Request("127.0.0.1");
    ping->Answer(-1);
    EXPECT_EQ(WaitForVerdict(status), Reachability::kUnreachable);
    EXPECT_EQ(ping->calls.load(), 2);
}

TEST(ReachabilityProbeTest, AVerdictOfAnEarlierFailureIsNotPublished) {
    UpdateStatus status;
    auto ping = std::make_shared<HeldPing>();
    {
        ReachabilityProbe probe(status, [ping](const std::string& host) { return ping->Ping(host); });
        probe.Request("127.0.0.1");
        probe.Forget();
        ping->Answer(5);
        // A wrongly published verdict needs time to appear, so the test allows 50 x 2 ms before
        // checking that nothing changed.
        for (int i = 0; i < 50; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_EQ(status.GetReachability(), Reachability::kUnknown);
    }
}

}  // namespace
}  // namespace launcher
