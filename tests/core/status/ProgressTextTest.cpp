/*
 * Checks the helpers that turn raw counts into display text: percent, sizes, source locations and
 * time left. Most tests walk a table of inputs and expected results, so a new edge case is one
 * more row, and a failing percent or time row prints its input.
 */
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "core/status/ProgressText.h"
#include "core/trace/CallTrace.h"

namespace launcher {
namespace {

TEST(ProgressTextTest, PercentTruncatesAndTakesNoTotalAsZero) {
    // Only a total of zero is special. A negative one is divided as usual, so 7 of -1 is -700. The
    // last row needs 64-bit arithmetic.
    const std::vector<std::tuple<std::int64_t, std::int64_t, int>> cases = {
        {0, 0, 0}, {50, 0, 0}, {1, 3, 33}, {2, 3, 66}, {3, 3, 100}, {7, -1, -700}, {5ll << 32, 10ll << 32, 50},
    };
    for (const auto& [done, total, percent] : cases) {
        EXPECT_EQ(Percent(done, total), percent) << done << "/" << total;
    }
}

TEST(ProgressTextTest, SizeTextCountsWholeMebibytes) {
    // No localizer is loaded: the unit is its key.
    const std::vector<std::tuple<std::uint64_t, std::uint64_t, std::string>> cases = {
        {512 * 1024, 1ULL << 30, " 0MegaByte/1024MegaByte"},
        {(3ULL << 20) + 1, (10ULL << 20) - 1, " 3MegaByte/9MegaByte"},
        {5ULL << 40, 6ULL << 40, " 5242880MegaByte/6291456MegaByte"},
    };
    // Both sizes round down: one byte short of 10 MiB shows as 9.
    for (const auto& [done, total, text] : cases) {
        EXPECT_EQ(SizeText(done, total), text);
    }
}

TEST(ProgressTextTest, FileLineTextNamesTheSourceAsReportsDo) {
    EXPECT_EQ(FileLineText("src/core/update/PackIntegrity.cpp", 132), " (File: core/update/PackIntegrity:132)");
    EXPECT_EQ(FileLineText("tools/x.h", 7), " (File: tools/x:7)");
}

TEST(ProgressTextTest, TimeLeftFollowsTheRate) {
    struct Case {
        std::uint64_t done, total, rate;
        const char* text;
    } cases[] = {
        {0, 1000, 0, ""},
        {1000, 1000, 10, ""},
        {0, 450, 10, "45s left"},
        {0, 2000, 10, "3m 20s left"},
        {0, 39000, 10, "1h 05m left"},
        {999, 1000, 1000, "1s left"},
    };
    // The last row rounds up: one byte left at 1000 a second still shows 1s. 3900 seconds become
    // 1h 05m, with padded minutes and no seconds.
    for (const Case& c : cases) EXPECT_EQ(TimeLeftText(c.done, c.total, c.rate), c.text) << c.total;
}

}  // namespace
}  // namespace launcher
