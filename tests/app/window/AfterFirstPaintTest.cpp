// Work kept back until the window has painted: not before, once after, and
// never for a context that is gone.
#include <QWidget>
#include <memory>

#include <gtest/gtest.h>

#include "WindowTestSupport.h"
#include "app/window/AfterFirstPaint.h"

namespace launcher {
namespace {

using testing::SpinUntil;

TEST(AfterFirstPaintTest, RunsOnceAfterThePaintAndNotForAGoneContext) {
    QWidget window;
    window.resize(200, 100);
    int runs = 0;
    RunAfterFirstPaint(window, &window, [&runs] { ++runs; });
    auto context = std::make_unique<QObject>();
    int orphanRuns = 0;
    RunAfterFirstPaint(window, context.get(), [&orphanRuns] { ++orphanRuns; });
    context.reset();

    SpinUntil([] { return false; }, 50);
    EXPECT_EQ(runs, 0) << "nothing before the window is shown";

    window.show();
    EXPECT_TRUE(SpinUntil([&runs] { return runs > 0; }));
    window.repaint();
    SpinUntil([] { return false; }, 50);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(orphanRuns, 0);
}

}  // namespace
}  // namespace launcher
