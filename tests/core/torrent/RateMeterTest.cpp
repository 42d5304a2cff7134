/*
 * Feeds a RateMeter made-up pairs of time and total byte count and checks the bytes per second it
 * reports after each. Time is passed in, so nothing sleeps and the results are exact.
 */
#include <vector>

#include <gtest/gtest.h>

#include "core/torrent/RateMeter.h"

namespace launcher {
namespace {

using namespace std::chrono_literals;

struct Sample {
    std::chrono::milliseconds at;
    std::uint64_t bytes;
    std::uint64_t rate;  // expected after this sample
};

struct RateCase {
    const char* name;
    std::vector<Sample> samples;
};

TEST(RateMeter, RateOfTheLastSecond) {
    // The stalled case shows the window: at 1500 ms the rate still spans back to the sample at 0,
    // 4000000 bytes over 1.5 s, and at 2000 ms back to 1000, with nothing new since.
    const RateCase cases[] = {
        {"a first sample has no rate yet", {{0ms, 5000, 0}}},
        {"steady line", {{0ms, 0, 0}, {250ms, 100000, 400000}, {500ms, 200000, 400000}}},
        // Two samples close together say nothing yet instead of dividing by
        // almost nothing.
        {"a second sample right after the first", {{0ms, 0, 0}, {10ms, 50000, 0}, {250ms, 100000, 400000}}},
        {"a stalled line falls to zero within the window",
         {{0ms, 0, 0}, {1000ms, 4000000, 4000000}, {1500ms, 4000000, 2666666}, {2000ms, 4000000, 0}}},
        {"a smaller count starts again",
         {{0ms, 0, 0}, {250ms, 100000, 400000}, {500ms, 10, 0}, {750ms, 50010, 200000}}},
    };
    for (const RateCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a fresh meter, as samples build on the earlier ones.
        RateMeter meter;
        const RateMeter::Clock::time_point origin{};
        for (const Sample& sample : c.samples) {
            EXPECT_EQ(meter.Add(origin + sample.at, sample.bytes), sample.rate) << "at " << sample.at.count() << " ms";
        }
    }
}

}  // namespace
}  // namespace launcher
