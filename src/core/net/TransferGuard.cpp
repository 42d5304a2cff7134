#include "core/net/TransferGuard.h"

#include "core/trace/CallTrace.h"

namespace launcher {
namespace {

// Samples a 32nd of a window apart measure the window to within 3 % while
// the request keeps a few dozen of them, however often it checks.
constexpr int kSamplesPerWindow = 32;

std::string Milliseconds(std::chrono::milliseconds span) { return std::to_string(span.count()) + " ms"; }

}  // namespace

TransferGuard::TransferGuard(const TransferLimit& limit, Clock::time_point start)
    : limit_(limit), start_(start), samples_{{start, 0}} {}

std::optional<std::string> TransferGuard::Check(Clock::time_point now, std::uint64_t received) {
    TRACE_FUNCTION();
    if (auto late = CheckDeadline(now)) return late;
    return CheckRateFloor(now, received);
}

std::optional<std::string> TransferGuard::CheckDeadline(Clock::time_point now) const {
    TRACE_FUNCTION();
    if (limit_.deadline.count() <= 0 || now - start_ < limit_.deadline) return std::nullopt;
    return "no complete answer within " + Milliseconds(limit_.deadline);
}

std::optional<std::string> TransferGuard::CheckRateFloor(Clock::time_point now, std::uint64_t received) {
    TRACE_FUNCTION();
    const std::chrono::milliseconds window = limit_.floorWindow;
    if (window.count() <= 0) return std::nullopt;
    if (now - samples_.back().at >= window / kSamplesPerWindow) samples_.push_back({now, received});
    // The oldest sample kept is the newest one that lies a whole window back.
    while (samples_.size() > 1 && samples_[1].at <= now - window) samples_.pop_front();
    const Sample& base = samples_.front();
    if (now - base.at < window || received - base.received >= limit_.floorBytes) return std::nullopt;
    return "less than " + std::to_string(limit_.floorBytes) + " bytes in " + Milliseconds(window);
}

}  // namespace launcher
