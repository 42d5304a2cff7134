#pragma once
// The download rate the status line shows, from a byte counter sampled by the
// status thread: the bytes of the last second over the time they took. The
// library's own rate is refreshed once a second over a longer average, so on
// a fast line it still reads 0 when half the pack has arrived.

#include <chrono>
#include <cstdint>
#include <deque>
#include <utility>

namespace launcher {

class RateMeter {
public:
    using Clock = std::chrono::steady_clock;

    // `bytes` only grows while the same torrents download; a smaller value
    // (a torrent removed) starts the measure again. Returns bytes per second.
    std::uint64_t Add(Clock::time_point now, std::uint64_t bytes);

private:
    std::deque<std::pair<Clock::time_point, std::uint64_t>> samples_;
    std::uint64_t rate_ = 0;
};

}  // namespace launcher
