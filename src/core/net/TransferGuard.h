#pragma once
// Watches one request against its TransferLimit while it runs. The request
// calls Check every few hundred milliseconds at least, with the body bytes
// received so far. Internal to the net module.

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "core/net/TransferLimit.h"

namespace launcher {

class TransferGuard {
public:
    using Clock = std::chrono::steady_clock;

    TransferGuard(const TransferLimit& limit, Clock::time_point start);

    // nullopt while the request may go on; otherwise why it has to end, for
    // the error text.
    std::optional<std::string> Check(Clock::time_point now, std::uint64_t received);

private:
    struct Sample {
        Clock::time_point at;
        std::uint64_t received;
    };

    std::optional<std::string> CheckDeadline(Clock::time_point now) const;
    std::optional<std::string> CheckRateFloor(Clock::time_point now, std::uint64_t received);

    TransferLimit limit_;
    Clock::time_point start_;
    // Enough to tell what arrived in the last window: the newest sample at
    // least a window old and the ones after it, a fraction of a window apart.
    std::deque<Sample> samples_;
};

}  // namespace launcher
