#include "core/torrent/StallGuard.h"

#include "core/trace/CallTrace.h"

namespace launcher {

StallGuard::StallGuard(std::chrono::milliseconds limit, Clock::time_point start) : limit_(limit), lastNews_(start) {}

bool StallGuard::Stalled(Clock::time_point now, std::uint64_t done, bool checking) {
    TRACE_FUNCTION();
    // What a check finds on disk is no news from the network, and the data
    // may shrink as it goes: the mark starts afresh after it.
    if (checking) {
        highest_.reset();
        lastNews_ = now;
        return false;
    }
    // The first look after the start or a check sets the mark the download
    // must pass; the bound runs from there.
    if (!highest_ || done > *highest_) {
        highest_ = done;
        lastNews_ = now;
    }
    return limit_.count() > 0 && now - lastNews_ >= limit_;
}

}  // namespace launcher
