// The download-report box as drawn: where the frame and the text go, black
// around them, the mark following the switch, an ampersand underlining.

#include <QImage>

#include <gtest/gtest.h>

#include "app/window/settings/DownloadReportBox.h"

namespace launcher {
namespace {

// Checks the download-report box first by the rectangles it computes and then by the pixels it
// paints. MarkRect and TextRect need no box object, and the pixel tests call them again to learn
// where the frame and the text should lie. DrawnBox holds the switch that the box reads and turns
// the box into a picture, so two states or two texts can be compared pixel by pixel.
TEST(DownloadReportBoxTest, FrameAndTextPlacesFollowTheCheckBoxSize) {
    struct Case {
        int mark;
        QRect frame;
        QRect text;
    };
    const QRect area(0, 0, 330, 20);
    // For mark 13 the frame is 12 high, so it starts at (20 - 12) / 2 = 4; the text starts at 17
    // and takes the remaining 330 - 17 = 313 columns.
    const Case cases[] = {
        {13, QRect(0, 4, 15, 12), QRect(17, 2, 313, 18)},
        {16, QRect(0, 2, 20, 16), QRect(24, 2, 306, 18)},
        {8, QRect(0, 6, 8, 8), QRect(8, 2, 322, 18)},
        // Smaller than the core: no gap (the division truncates toward zero).
        {7, QRect(0, 7, 7, 6), QRect(7, 2, 323, 18)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DownloadReportBox::MarkRect(area, c.mark), c.frame) << c.mark;
        EXPECT_EQ(DownloadReportBox::TextRect(area, c.mark), c.text) << c.mark;
    }
    // Centred on the box's own middle wherever it lies.
    EXPECT_EQ(DownloadReportBox::MarkRect(QRect(20, 125, 330, 20), 13), QRect(20, 129, 15, 12));
}

class DrawnBox {
public:
    // The box reads the state through the lambda, so Switch() only has to change on_ for the next
    // Picture() to show it.
    explicit DrawnBox(const QString& text, bool on = false) : box_([this] { return on_; }, nullptr), on_(on) {
        box_.setText(text);
        box_.resize(330, 20);
    }
    // A fixed opaque format lets pixels be compared directly with each other and with qRgb(0, 0,
    // 0).
    QImage Picture() { return box_.grab().toImage().convertToFormat(QImage::Format_RGB32); }
    void Switch(bool on) { on_ = on; }
    int Mark() const { return box_.MarkSize(); }

private:
    DownloadReportBox box_;
    bool on_;
};

TEST(DownloadReportBoxTest, WhiteTextAndFrameOnBlackTheMarkFollowingTheSwitch) {
    DrawnBox box("Save the report");
    const QImage off = box.Picture();
    box.Switch(true);
    const QImage on = box.Picture();
    ASSERT_EQ(off.size(), QSize(330, 20));
    const QRect frame = DownloadReportBox::MarkRect(off.rect(), box.Mark());
    const QRect text = DownloadReportBox::TextRect(off.rect(), box.Mark());

    int differences = 0, textPixels = 0, strayPixels = 0;
    for (int y = 0; y < off.height(); ++y) {
        for (int x = 0; x < off.width(); ++x) {
            const QPoint at(x, y);
            if (frame.contains(at)) {
                // Inside the frame a difference is wanted, so it is counted; outside it the switch
                // may change nothing.
                differences += off.pixel(at) != on.pixel(at);
                continue;
            }
            EXPECT_EQ(off.pixel(at), on.pixel(at)) << x << "," << y;
            if (off.pixel(at) == qRgb(0, 0, 0)) continue;
            if (text.contains(at))
                ++textPixels;
            else
                ++strayPixels;
        }
    }
    EXPECT_GT(differences, 0);
    EXPECT_GT(textPixels, 30);
    EXPECT_EQ(strayPixels, 0);
}

TEST(DownloadReportBoxTest, AnAmpersandUnderlinesTheNextLetterAndIsNotDrawn) {
    const QImage plain = DrawnBox("Save").Picture();
    const QImage marked = DrawnBox("&Save").Picture();
    // The last column the underline may touch, with one pixel to spare: if the text starts at 17
    // and S is 8 wide, that is 17 + 8 + 1 = 26.
    const int letterEnd = DownloadReportBox::TextRect(plain.rect(), DrawnBox("").Mark()).left() +
                          QFontMetrics(QFont()).horizontalAdvance('S') + 1;
    int underline = 0, elsewhere = 0;
    for (int y = 0; y < plain.height(); ++y) {
        for (int x = 0; x < plain.width(); ++x) {
            if (plain.pixel(x, y) == marked.pixel(x, y)) continue;
            (x <= letterEnd ? underline : elsewhere) += 1;
        }
    }
    EXPECT_GT(underline, 0);
    // An ampersand that was drawn or took up room would shift "ave" and show up here.
    EXPECT_EQ(elsewhere, 0);
}

}  // namespace
}  // namespace launcher
