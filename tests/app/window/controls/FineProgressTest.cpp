/*
 * Checks a progress bar made from a two-frame strip by reading back the pixels it draws. The
 * fixture stacks a blue frame above a red one, saves the strip and builds the bar from it; the
 * tests then set a position or text and grab the widget. The last test skips the fixture, since it
 * needs a path with no picture behind it.
 */
#include <gtest/gtest.h>

#include "app/window/art/Art.h"

#include "StripPicture.h"
#include "app/window/controls/FineProgress.h"

namespace launcher {
namespace {

constexpr QSize kBar(120, 25);
const QColor kEmpty(0, 0, 200);
const QColor kFull(200, 0, 0);

class FineProgressTest : public ::testing::Test {
protected:
    FineProgressTest() : picture_(kBar, {kEmpty, kFull}, Qt::Vertical), bar_(art::LoadPicture(picture_.Path()), nullptr) {}

    // Must stay declared before bar_, whose initialiser loads the file this member writes.
    StripPicture picture_;
    FineProgress bar_;
};

TEST_F(FineProgressTest, TakesTheSizeOfOneFrame) { EXPECT_EQ(bar_.size(), kBar); }

TEST_F(FineProgressTest, FullBarFadesInByPosition) {
    struct Case {
        int position;
        int kept;
        int red;
    };
    // Red is 200 * position / 255 and blue is the rest: 128 gives about 100 of each. Out-of-range
    // input is clamped, so -40 is kept as 0 and 900 as 255.
    const Case cases[] = {{0, 0, 0}, {255, 255, 200}, {128, 128, 100}, {-40, 0, 0}, {900, 255, 200}};
    for (const Case& c : cases) {
        bar_.SetPosition(c.position);
        EXPECT_EQ(bar_.Position(), c.kept);
        // The whole bar changes together: it fades, it does not grow.
        for (const QPoint at : {QPoint(1, 1), QPoint(kBar.width() - 2, kBar.height() - 2)}) {
            const QColor pixel = bar_.grab().toImage().pixelColor(at);
            EXPECT_NEAR(pixel.red(), c.red, 2) << c.position;
            EXPECT_NEAR(pixel.blue(), 200 - c.red, 2) << c.position;
        }
    }
}

TEST_F(FineProgressTest, TextIsDrawnInWhiteAfterTheInset) {
    auto whitePixels = [this](int fromX, int toX) {
        const QImage shot = bar_.grab().toImage();
        int count = 0;
        for (int y = 0; y < kBar.height(); ++y) {
            // Both frame colours have no green, so a pixel above 128 can come only from the white
            // text.
            for (int x = fromX; x < toX; ++x) count += shot.pixelColor(x, y).green() > 128;
        }
        return count;
    };
    EXPECT_EQ(whitePixels(0, kBar.width()), 0);
    bar_.SetText("HHHH");
    EXPECT_EQ(bar_.Text(), "HHHH");
    EXPECT_EQ(whitePixels(0, 5), 0);
    EXPECT_GT(whitePixels(5, kBar.width()), 0);
}

TEST(FineProgressPictureTest, MissingPictureDrawsNothing) {
    FineProgress bar(art::LoadPicture(":/no/such/progress.png"), nullptr);
    bar.SetText("text");
    bar.SetPosition(100);
    EXPECT_EQ(bar.size(), QSize(0, 0));
    EXPECT_TRUE(bar.grab().isNull());
}

}  // namespace
}  // namespace launcher
