// When --screenshot takes its picture: a tick after both the completed
// update and the loaded news page have been drawn, once; a news page that
// never loads is waited for a bounded number of ticks.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/window/ScreenshotMoment.h"

namespace launcher {
namespace {

// One letter a tick: '.' nothing yet, 'c' completed, 'n' news settled, 'b' both.
int TickTaken(const std::string& ticks) {
    ScreenshotMoment moment;
    int taken = -1;
    for (int i = 0; i < static_cast<int>(ticks.size()); ++i) {
        const bool completed = ticks[i] == 'c' || ticks[i] == 'b';
        const bool settled = ticks[i] == 'n' || ticks[i] == 'b';
        if (moment.Tick(completed, settled)) {
            EXPECT_EQ(taken, -1) << "taken twice: " << ticks;
            taken = i;
        }
    }
    return taken;
}

TEST(ScreenshotMoment, TakenOnceBothHaveBeenDrawnOrTheNewsWaitRanOut) {
    const std::string patience(ScreenshotMoment::kNewsPatienceTicks, 'c');
    const struct {
        std::string ticks;
        int taken;
    } cases[] = {
        {"bbbb", 1},
        {"nnnbbb", 4},     // news first: the second completed tick
        {"..ccccbbb", 7},  // news last: its second tick
        {"bcbbb", 3},      // the news view loading again starts its count again
        {"bb.bbb", 1},
        {patience, ScreenshotMoment::kNewsPatienceTicks - 1},  // a news server that never answers
        {"c" + patience, ScreenshotMoment::kNewsPatienceTicks - 1},
        {"nb.b", -1},  // an update that leaves completed starts over
        {"....", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(TickTaken(c.ticks), c.taken) << c.ticks;
}

}  // namespace
}  // namespace launcher
