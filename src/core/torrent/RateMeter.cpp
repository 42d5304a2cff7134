#include "core/torrent/RateMeter.h"

namespace launcher {
namespace {

constexpr auto kWindow = std::chrono::seconds(1);
// Samples taken closer together than this (a refresh for a state change right
// after a timed one) say more about timing noise than about the line.
constexpr auto kShortestSpan = std::chrono::milliseconds(100);

}  // namespace

std::uint64_t RateMeter::Add(Clock::time_point now, std::uint64_t bytes) {
    if (!samples_.empty() && bytes < samples_.back().second) {
        samples_.clear();
        rate_ = 0;
    }
    samples_.emplace_back(now, bytes);
    // Keep one sample at or beyond the window's start, so the span covers it.
    while (samples_.size() > 2 && samples_[1].first <= now - kWindow) samples_.pop_front();
    const auto [then, bytesThen] = samples_.front();
    const auto span = now - then;
    if (span < kShortestSpan) return rate_;
    const double seconds = std::chrono::duration<double>(span).count();
    rate_ = static_cast<std::uint64_t>(static_cast<double>(bytes - bytesThen) / seconds);
    return rate_;
}

}  // namespace launcher
