#pragma once
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace launcher {

// An event that releases one wait per Set and then resets itself.
class AutoResetEvent {
public:
    void Set();
    void Reset();
    void Wait();
    // True when the event was set within the time-out.
    bool WaitFor(std::chrono::milliseconds timeout);

private:
    std::mutex mutex_;
    std::condition_variable signal_;
    bool set_ = false;
};

}  // namespace launcher
