/*
 * Checks the playing of animated GIFs: frame times, drawing over earlier frames, wrapping round,
 * damaged files and visibility. Helpers draw frames as palette indexes, encode them and patch the
 * delays into the bytes; the fixture writes the result to a file for the animation to load. Tests
 * call Step themselves instead of waiting for the timer, so they do not depend on real time.
 */
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <vector>

#include <gtest/gtest.h>

#include "GifWriter.h"
#include "app/window/news/GifAnimation.h"

namespace launcher {
namespace {

constexpr int kSide = GifAnimation::kSide;
constexpr uchar kTransparent = 9;
const QRgb kRed = qRgb(255, 0, 0);
const QRgb kGreen = qRgb(0, 255, 0);
const QRgb kBlue = qRgb(0, 0, 255);

// The grey value is the palette index, not a shade: 1 is red, 2 green and 3 blue in the palette
// that Gif sets up.
QImage Filled(uchar index) {
    QImage frame(kSide, kSide, QImage::Format_Grayscale8);
    frame.fill(index);
    return frame;
}

// The left half shows what lay under the frame.
QImage HalfTransparent(uchar index) {
    QImage frame = Filled(index);
    for (int y = 0; y < kSide; ++y) std::fill_n(frame.scanLine(y), kSide / 2, kTransparent);
    return frame;
}

// A GIF with a delay of its own per frame; index 9 is transparent.
QByteArray Gif(const QList<QImage>& frames, const std::vector<int>& delays) {
    // The encoder's output is patched afterwards to give frames their own delays and transparency.
    // There must be no more delays than frames, as each delay needs a control block to go into.
    art::GifAnimation animation;
    animation.palette = {qRgb(0, 0, 0), kRed, kGreen, kBlue};
    // Sixteen entries make index 9 exist. It is black, so a decoder that ignored transparency
    // would show black there.
    animation.palette.resize(16, qRgb(0, 0, 0));
    animation.frames = frames;
    QByteArray bytes = art::EncodeGif(animation);
    // Each frame's graphic control block: flags, delay, transparent index.
    qsizetype at = 0;
    for (int delay : delays) {
        at = bytes.indexOf(QByteArray("\x21\xf9\x04", 3), at);
        // Bit 0 turns on the transparent index, and disposal method 1 in the next bits leaves the
        // frame in place, so later frames are drawn over it.
        bytes[at + 3] = char(0x05);
        // The delay is in hundredths of a second, low byte first: 300 would be stored as 0x2c,
        // 0x01.
        bytes[at + 4] = char(delay & 0xff);
        bytes[at + 5] = char(delay >> 8);
        bytes[at + 6] = char(kTransparent);
        // The whole control block is 8 bytes with its terminator, so the next search starts after
        // it.
        at += 8;
    }
    return bytes;
}

class GifAnimationTest : public ::testing::Test {
protected:
    QString Write(const QByteArray& bytes) {
        // The counter gives each call a new name, so a test can write several files without
        // replacing one.
        const QString path = folder_.filePath(QString("loading-%1.gif").arg(++written_));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    QTemporaryDir folder_;
    int written_ = 0;
};

TEST(GifFrameDurationTest, ShortDelaysStayATenthOfASecond) {
    // Delays up to 4 hundredths become 100 ms; from 5 on they are taken as given, so 5 is 50 ms,
    // shorter than what 4 yields.
    const std::pair<int, int> cases[] = {{0, 100}, {1, 100}, {2, 100},  {3, 100},   {4, 100},
                                         {5, 50},  {8, 80},  {10, 100}, {150, 1500}};
    for (const auto& [hundredths, ms] : cases) EXPECT_EQ(GifFrameDurationMs(hundredths), ms) << hundredths;
}

TEST_F(GifAnimationTest, EachFrameStaysForItsOwnDelay) {
    GifAnimation animation(Write(Gif({Filled(1), Filled(2), Filled(3), Filled(1)}, {0, 4, 5, 12})), nullptr);
    animation.Start();
    ASSERT_EQ(animation.FrameCount(), 4);
    QList<int> durations;
    // The duration is read before Step moves on, so entry n belongs to frame n.
    for (int frame = 0; frame < 4; ++frame, animation.Step()) durations.append(animation.CurrentDurationMs());
    EXPECT_EQ(durations, QList<int>({100, 100, 50, 120}));
}

TEST_F(GifAnimationTest, PlaysInTurnAndStartsAgainOnWhite) {
    GifAnimation animation(Write(Gif({HalfTransparent(1), Filled(2), Filled(3)}, {8, 2, 20})), nullptr);
    animation.Start();
    ASSERT_TRUE(animation.Playing());
    // One point in the transparent half of the first frame and one in its solid half.
    const QPoint left(5, kSide / 2), right(kSide - 5, kSide / 2);
    struct Expected {
        int frame;
        int durationMs;
        QRgb left;
        QRgb right;
    };
    // After the last frame the area is white again, so the first frame's
    // transparent half does not show the last frame's blue.
    const Expected walk[] = {{0, 80, qRgb(255, 255, 255), kRed},
                             {1, 100, kGreen, kGreen},
                             {2, 200, kBlue, kBlue},
                             {0, 80, qRgb(255, 255, 255), kRed}};
    // Three steps bring frame 0 back, so the fourth entry checks the wrap. The stored delays 8, 2
    // and 20 appear as 80, 100 and 200 ms.
    for (const Expected& step : walk) {
        SCOPED_TRACE(step.frame);
        EXPECT_EQ(animation.CurrentFrame(), step.frame);
        EXPECT_EQ(animation.CurrentDurationMs(), step.durationMs);
        EXPECT_EQ(animation.Canvas().pixel(left), step.left);
        EXPECT_EQ(animation.Canvas().pixel(right), step.right);
        animation.Step();
    }
    animation.Stop();
    EXPECT_FALSE(animation.Playing());
}

TEST_F(GifAnimationTest, OneFrameIsDrawnOnceWithoutATimer) {
    GifAnimation animation(Write(Gif({Filled(2)}, {8})), nullptr);
    animation.Start();
    // With a single frame there is nothing to advance to, so Start draws it and does not count as
    // playing.
    EXPECT_FALSE(animation.Playing());
    EXPECT_EQ(animation.CurrentFrame(), 0);
    EXPECT_EQ(animation.Canvas().pixel(10, 10), kGreen);
}

TEST_F(GifAnimationTest, APictureThatCannotBeReadShowsNothingAndDoesNotPlay) {
    // The signature is right but no frame follows, so the file has to be rejected by its content.
    GifAnimation animation(Write("GIF89a, then nothing"), nullptr);
    animation.Start();
    EXPECT_EQ(animation.FrameCount(), 0);
    EXPECT_FALSE(animation.Playing());
}

TEST_F(GifAnimationTest, AFrameCutShortEndsTheRoundAndPlayingGoesOn) {
    // The cut keeps 24 bytes from the start of the last control block: 8 for that block, 10 for
    // the image descriptor and 6 of what comes next.
    QByteArray bytes = Gif({Filled(1), Filled(2), Filled(3)}, {8, 8, 8});
    // Cut inside the third frame's picture data.
    bytes.truncate(bytes.lastIndexOf(QByteArray("\x21\xf9\x04", 3)) + 24);
    GifAnimation animation(Write(bytes), nullptr);
    animation.Start();
    ASSERT_TRUE(animation.Playing());
    animation.Step();
    EXPECT_EQ(animation.CurrentFrame(), 1);
    EXPECT_EQ(animation.Canvas().pixel(10, 10), kGreen);
    // The cut frame shows as much of it as there is, or the round ends there.
    animation.Step();
    // A decoder may deliver the partial frame or refuse it. If it was delivered, one more step is
    // needed to get back to frame 0.
    if (animation.CurrentFrame() != 0) animation.Step();
    EXPECT_EQ(animation.CurrentFrame(), 0);
    EXPECT_EQ(animation.Canvas().pixel(10, 10), kRed);
    EXPECT_TRUE(animation.Playing());
}

TEST(LoadingArtTest, TheLaunchersAnimationPlaysWhileItCanBeSeen) {
    QWidget overlay;
    // The overlay is the parent, and its showing and hiding is what pauses and resumes the
    // animation below.
    GifAnimation animation(":/art/loading.gif", &overlay);
    overlay.show();
    animation.Start();
    EXPECT_GT(animation.FrameCount(), 1);
    EXPECT_TRUE(animation.Playing());
    overlay.hide();
    EXPECT_FALSE(animation.Playing());
    overlay.show();
    EXPECT_TRUE(animation.Playing());
    // Stop has to outlast a hide and show: only an animation paused by hiding resumes when the
    // overlay is shown again.
    animation.Stop();
    overlay.hide();
    overlay.show();
    EXPECT_FALSE(animation.Playing());
}

}  // namespace
}  // namespace launcher
