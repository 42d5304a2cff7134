#pragma once
// Tells a download that has stalled from a slow one. The web seed is an HTTP
// server like any other, and one that sends its headers and then nothing (or
// a byte now and then) holds libtorrent's requests as long as it likes while
// the library keeps asking it again; no peer need ever come. So the download
// as a whole has a bound: it must bring new data within every `limit`.
//
// New data is the download's bytes on disk rising above the highest sum seen
// so far. Blocks of a piece whose hash check fails are taken back out of the
// sum, so what a lying seed or peer sends never counts twice. A whole piece
// need not pass its check within the limit: a slow line that fetches a large
// piece block by block is making progress.
//
// Checking data already on disk is local work and holds the bound off.

#include <chrono>
#include <cstdint>
#include <optional>

namespace launcher {

// Long enough for what a working download may sit through without a byte:
// libtorrent waits 30 s before it asks a failed web seed again, a peer may
// need a tracker round to be found, and a line that drops out for a moment
// (a Wi-Fi or mobile hand-over) is back well within it. A download that has
// brought nothing for two minutes will not finish while the player waits.
inline constexpr std::chrono::milliseconds kDownloadStallLimit{120000};

class StallGuard {
public:
    using Clock = std::chrono::steady_clock;

    // A zero or negative `limit`: no bound.
    StallGuard(std::chrono::milliseconds limit, Clock::time_point start);

    // Called at every look at the download with the bytes on disk of all its
    // torrents and whether any of them is checking its data; true once the
    // download has brought nothing new for the whole limit.
    bool Stalled(Clock::time_point now, std::uint64_t done, bool checking);

    std::chrono::milliseconds Limit() const { return limit_; }

private:
    std::chrono::milliseconds limit_;
    Clock::time_point lastNews_;
    std::optional<std::uint64_t> highest_;
};

}  // namespace launcher
