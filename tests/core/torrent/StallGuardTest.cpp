// A download stalls when it brings nothing new for a whole limit; a slow one,
// a check of the data on disk and bytes taken back by a failed hash do not
// change that verdict.

#include <algorithm>
#include <functional>
#include <optional>
#include <ostream>

#include <gtest/gtest.h>

#include "core/torrent/StallGuard.h"

namespace launcher {
namespace {

using namespace std::chrono_literals;
using Clock = StallGuard::Clock;

// What the download looks like `ms` milliseconds after the watch began.
struct Look {
    std::uint64_t done;
    bool checking;
};
using Download = std::function<Look(int ms)>;

constexpr std::chrono::milliseconds kLimit = 2000ms;

// Looks every 250 ms, as the download watch does, until `untilMs`; the time
// of the first stalled verdict, or nullopt.
std::optional<int> StalledAt(const Download& download, int untilMs, std::chrono::milliseconds limit = kLimit) {
    const Clock::time_point start{};
    StallGuard guard(limit, start);
    for (int ms = 0; ms <= untilMs; ms += 250) {
        const Look look = download(ms);
        if (guard.Stalled(start + std::chrono::milliseconds(ms), look.done, look.checking)) return ms;
    }
    return std::nullopt;
}

struct StallCase {
    const char* name;
    Download download;
    std::optional<int> stalledAtMs;
};

std::ostream& operator<<(std::ostream& out, const StallCase& c) { return out << c.name; }

// A download with `done` bytes on disk, not checking (the usual look) or checking.
Look Has(std::uint64_t done) { return {done, false}; }
Look Checking(std::uint64_t done) { return {done, true}; }

// 16 bytes a millisecond for a second, all taken back by a failed hash at
// 1 s; from 1.5 s on more of the same, never past the first mark.
Look LyingSeedThenAnother(int ms) {
    if (ms < 1000) return Has(ms * 16);
    if (ms < 1500) return Has(0);
    return Has(ms % 1000 * 16);
}

const StallCase kStallCases[] = {
    {"nothing_ever_arrives", [](int) { return Has(0); }, 2000},
    // What was on disk before the watch began is no news.
    {"data_already_on_disk_is_not_progress", [](int) { return Has(5000); }, 2000},
    {"steady_download", [](int ms) { return Has(ms * 100); }, std::nullopt},
    // One block every 1.75 s: slow, but never a whole limit without news.
    {"one_block_now_and_then", [](int ms) { return Has(ms / 1750 * 16384); }, std::nullopt},
    {"stops_half_way", [](int ms) { return Has(std::min(ms, 3000) * 100); }, 5000},
    // A lying seed's blocks count once: the same amount again is no news,
    // only more than ever before.
    {"bytes_taken_back_by_a_failed_hash_count_once", LyingSeedThenAnother, 2750},
    // The check of data on disk is local work, however long it takes; the
    // bound runs from its end.
    {"a_long_check_holds_the_bound_off", [](int ms) { return ms < 6000 ? Checking(ms * 10) : Has(60000); }, 8000},
    {"a_check_that_finds_everything_then_nothing_more", [](int ms) { return ms < 1000 ? Checking(ms) : Has(90000); },
     3000},
};

class StallGuardTest : public ::testing::TestWithParam<StallCase> {};

TEST_P(StallGuardTest, StallsOnlyAfterAWholeLimitWithoutNews) {
    const StallCase& c = GetParam();
    std::optional<int> stalled = StalledAt(c.download, 10000);
    ASSERT_EQ(stalled.has_value(), c.stalledAtMs.has_value()) << (stalled ? *stalled : -1);
    if (stalled) {
        EXPECT_EQ(*stalled, *c.stalledAtMs);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, StallGuardTest, ::testing::ValuesIn(kStallCases),
                         [](const ::testing::TestParamInfo<StallCase>& row) { return std::string(row.param.name); });

TEST(StallGuardLimit, NoLimitNeverStalls) {
    EXPECT_FALSE(StalledAt([](int) { return Has(0); }, 60000, 0ms).has_value());
}

}  // namespace
}  // namespace launcher
