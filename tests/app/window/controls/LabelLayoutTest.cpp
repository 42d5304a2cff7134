/*
 * Checks how a label is split into lines and where those lines and the hit area fall beside a
 * picture. Each test passes a label, font metrics, a frame size and a label width to one function
 * and inspects the returned layout, so no widget is needed. Expected values come from the
 * application font's own metrics, which keeps them valid whatever font is installed.
 */
#include <QApplication>

#include <gtest/gtest.h>

#include "app/window/controls/LabelLayout.h"

namespace launcher {
namespace {

constexpr QSize kFrame(32, 32);

TEST(LabelLayoutTest, OneLineOrOneWordPerLine) {
    const QFontMetrics metrics(QApplication::font());
    struct Case {
        QString label;
        int labelWidth;
        QStringList lines;
    };
    // A label too wide for the area gets one line per word, and runs of spaces yield no empty
    // lines. A single word stays whole even when it is wider than the area.
    const Case cases[] = {
        {"Play", 100, {"Play"}},
        {"Check update", 1000, {"Check update"}},
        {"Check update", 20, {"Check", "update"}},
        {"Check  for   updates", 20, {"Check", "for", "updates"}},
        {"Unbreakablelabel", 20, {"Unbreakablelabel"}},
    };
    for (const Case& c : cases) {
        const LabelLayout layout = LayOutLabel(c.label, metrics, kFrame, c.labelWidth);
        QStringList drawn;
        int widest = 0;
        for (const LabelLine& line : layout.lines) {
            drawn << line.text;
            widest = std::max(widest, metrics.horizontalAdvance(line.text));
            // Drawn into the label area right of the picture, clipped at its end.
            EXPECT_EQ(line.rect.left(), kFrame.width() + 2) << c.label.toStdString();
            // QRect::right() is the last column inside, hence the + 1: with a label width of 100
            // the line spans x = 34 to 131.
            EXPECT_EQ(line.rect.right() + 1, kFrame.width() + c.labelWidth) << c.label.toStdString();
        }
        EXPECT_EQ(drawn, c.lines) << c.label.toStdString();
        // The hit area takes in the whole drawn label, even where it is clipped.
        EXPECT_EQ(layout.hitSize, QSize(std::max(kFrame.width(), kFrame.width() + 1 + widest), kFrame.height()))
            << c.label.toStdString();
    }
}

TEST(LabelLayoutTest, LinesFollowEachOtherCentredOnThePicture) {
    const QFontMetrics metrics(QApplication::font());
    const int lineHeight = metrics.height();
    const LabelLayout one = LayOutLabel("Play", metrics, kFrame, 100);
    EXPECT_EQ(one.lines[0].rect.top(), (kFrame.height() - lineHeight) / 2);
    EXPECT_EQ(one.lines[0].rect.height(), lineHeight);

    const LabelLayout two = LayOutLabel("Check update", metrics, QSize(32, 64), 10);
    ASSERT_EQ(two.lines.size(), 2);
    // Two lines are centred with 2 extra pixels each, yet follow at plain lineHeight steps. For a
    // height of 16 the tops are (64 - 36) / 2 = 14 and 30.
    EXPECT_EQ(two.lines[0].rect.top(), (64 - 2 * (lineHeight + 2)) / 2);
    EXPECT_EQ(two.lines[1].rect.top(), two.lines[0].rect.top() + lineHeight);

    // A label taller than the picture starts at its top edge.
    const LabelLayout tall = LayOutLabel("a b c d e f", metrics, kFrame, 1);
    // Six lines are higher than the 32-pixel frame, so centring would give a negative top; it is
    // held at 0.
    EXPECT_EQ(tall.lines[0].rect.top(), 0);
}

}  // namespace
}  // namespace launcher
