/*
 * Drives CuteButton with synthetic mouse events and reads back its frame index and painted pixels.
 * The button picture is a strip with one plainly coloured frame per state, so the colour of a
 * pixel tells which frame was drawn. Further tests cover the key colour, missing pictures, and the
 * colour and width of the label beside the frame.
 */
#include <QApplication>
#include <QMouseEvent>
#include <functional>

#include <gtest/gtest.h>

#include "app/window/art/Art.h"

#include "StripPicture.h"
#include "app/window/controls/CuteButton.h"

namespace launcher {
namespace {

constexpr QSize kFrame(20, 16);
// In the order of the button's frame indexes, since a test uses FrameIndex values to look up the
// expected colour.
const QList<QColor> kFrameColours = {Qt::darkGray, Qt::blue, Qt::darkGreen, Qt::darkRed};
// Default-made QColors are invalid, which the button takes as no colour given.
constexpr std::array<QColor, 4> kNoColours{};

// Sends the event straight to the widget, so the real pointer plays no part. As Qt has it, a move
// names no button of its own, and `buttons` is what is held once the event has happened: the left
// button for a press, none for its release.
void SendMouse(QWidget& widget, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, widget.mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

void Move(QWidget& w, QPoint at) { SendMouse(w, QEvent::MouseMove, at, Qt::NoButton); }
// A move with the left button held, which the button treats differently from a plain hover.
void DragTo(QWidget& w, QPoint at) { SendMouse(w, QEvent::MouseMove, at, Qt::LeftButton); }
void Press(QWidget& w, QPoint at) { SendMouse(w, QEvent::MouseButtonPress, at, Qt::LeftButton); }
void Release(QWidget& w, QPoint at) { SendMouse(w, QEvent::MouseButtonRelease, at, Qt::NoButton); }

class CuteButtonTest : public ::testing::Test {
protected:
    CuteButtonTest() : picture_(kFrame, kFrameColours), button_(art::LoadPicture(picture_.Path()), "", kNoColours, 0, &parent_) {
        parent_.resize(100, 60);
        parent_.show();
    }

    // The order of these members matters: the button is built from the picture and the parent, so
    // both come first. It is also destroyed before its parent, which would otherwise try to delete
    // a child that is not on the heap.
    StripPicture picture_;
    QWidget parent_;
    CuteButton button_;
};

TEST_F(CuteButtonTest, EachStateDrawsItsFrame) {
    const QPoint inside(5, 5);
    const QPoint outside(50, 40);
    struct Step {
        const char* what;
        std::function<void(CuteButton&)> act;
        int frame;
    };
    // The steps build on each other: each starts from the state the one before left, so they can't
    // be reordered or run alone.
    const Step steps[] = {
        {"created", [](CuteButton&) {}, CuteButton::kNormal},
        {"pointer on it", [&](CuteButton& b) { Move(b, inside); }, CuteButton::kHover},
        {"pressed", [&](CuteButton& b) { Press(b, inside); }, CuteButton::kPressed},
        {"dragged off", [&](CuteButton& b) { DragTo(b, outside); }, CuteButton::kNormal},
        {"dragged back", [&](CuteButton& b) { DragTo(b, inside); }, CuteButton::kPressed},
        {"released: stays until the next move", [&](CuteButton& b) { Release(b, inside); }, CuteButton::kPressed},
        {"next move", [&](CuteButton& b) { Move(b, inside); }, CuteButton::kHover},
        {"pointer off it", [&](CuteButton& b) { Move(b, outside); }, CuteButton::kNormal},
        {"disabled", [](CuteButton& b) { b.setEnabled(false); }, CuteButton::kDisabled},
        {"moves do nothing while disabled", [&](CuteButton& b) { Move(b, inside); }, CuteButton::kDisabled},
        {"enabled", [](CuteButton& b) { b.setEnabled(true); }, CuteButton::kNormal},
    };
    for (const Step& step : steps) {
        step.act(button_);
        EXPECT_EQ(button_.FrameIndex(), step.frame) << step.what;
        // Checks the painting as well as the index, at a point well inside the 20 by 16 frame.
        EXPECT_EQ(PixelOf(button_, {3, 3}), kFrameColours[step.frame]) << step.what;
    }
}

TEST_F(CuteButtonTest, ClickOnlyWhenReleasedOnTheButton) {
    int clicks = 0;
    QObject::connect(&button_, &QAbstractButton::clicked, [&clicks] { ++clicks; });
    // Pressed on the button but let go at x = 60, beyond its width of 20: no click.
    Press(button_, {5, 5});
    DragTo(button_, {60, 5});
    Release(button_, {60, 5});
    EXPECT_EQ(clicks, 0);
    Press(button_, {5, 5});
    Release(button_, {6, 6});
    EXPECT_EQ(clicks, 1);
}

TEST_F(CuteButtonTest, PointerLeavingTheWindowEndsTheHover) {
    Move(button_, {5, 5});
    // Leaving the window brings no further move event, so the hover has to end on the leave event
    // itself.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&button_, &leave);
    EXPECT_EQ(button_.FrameIndex(), CuteButton::kNormal);
}

// Pixels of exactly the key colour let the parent's green show through. The second patch differs
// by one in red, 254 against 255, and must be painted as it is, so the match allows no tolerance.
TEST(CuteButtonPictureTest, KeyColourShowsWhatTheParentPainted) {
    const QColor key(255, 0, 220);
    const QColor nearKey(254, 0, 220);
    StripPicture picture(kFrame, {Qt::white, Qt::white, Qt::white, Qt::white});
    picture.Paint(QRect(0, 0, 4, 4), key);
    picture.Paint(QRect(10, 10, 4, 4), nearKey);
    QWidget parent;
    parent.setAutoFillBackground(true);
    parent.setPalette(QPalette(Qt::green));
    parent.resize(60, 40);
    CuteButton button(art::LoadPicture(picture.Path()), "", kNoColours, 0, &parent);
    parent.show();
    EXPECT_EQ(PixelOf(button, {1, 1}), QColor(Qt::green));
    EXPECT_EQ(PixelOf(button, {11, 11}), nearKey);
    EXPECT_EQ(PixelOf(button, {6, 6}), QColor(Qt::white));
}

TEST(CuteButtonPictureTest, MissingPictureMakesAnEmptyButtonThatPaintsNothing) {
    QWidget parent;
    parent.setAutoFillBackground(true);
    parent.setPalette(QPalette(Qt::green));
    parent.resize(60, 40);
    CuteButton pictureOnly(art::LoadPicture("/no/such/picture.png"), "", kNoColours, 0, &parent);
    // Asks for a label width of 40, yet its frame size is still zero because that comes from the
    // picture alone.
    CuteButton labelled(art::LoadPicture(":/no/such/resource.png"), "", kNoColours, 40, &parent);
    parent.show();
    EXPECT_EQ(pictureOnly.size(), QSize(0, 0));
    EXPECT_EQ(labelled.FrameSize(), QSize(0, 0));
    // Both buttons sit at the parent's top left corner, so green there shows that neither painted
    // over it.
    EXPECT_EQ(parent.grab().toImage().pixelColor(1, 1), QColor(Qt::green));
}

// The label is drawn in a font large enough that its stems have pixels of
// exactly the text colour.
class CuteButtonLabelTest : public ::testing::Test {
protected:
    CuteButtonLabelTest() : picture_(kFrame, kFrameColours) {
        parent_.setAutoFillBackground(true);
        parent_.setPalette(QPalette(Qt::black));
        parent_.resize(400, 80);
        // Set on the parent, because child widgets inherit its font and the buttons are made later
        // in each test.
        QFont big = parent_.font();
        big.setPixelSize(30);
        big.setBold(true);
        parent_.setFont(big);
    }

    // Looks for one pixel of exactly this colour to the right of the frame, where the label is
    // drawn. It grabs the parent, so the button's coordinates are mapped into the parent's picture
    // first.
    bool LabelHasColour(CuteButton& button, const QColor& colour) {
        const QImage shot = parent_.grab().toImage();
        for (int y = 0; y < button.height(); ++y) {
            for (int x = button.FrameSize().width(); x < button.width(); ++x) {
                if (shot.pixelColor(button.mapToParent(QPoint(x, y))) == colour) return true;
            }
        }
        return false;
    }

    StripPicture picture_;
    QWidget parent_;
};

// A frame without a valid colour uses the first one, and without a valid first colour the label is
// white. With only magenta given, the disabled label is magenta too.
TEST_F(CuteButtonLabelTest, LabelTakesTheColourOfTheFrameOrFallsBack) {
    struct Case {
        const char* what;
        std::array<QColor, 4> colours;
        QColor normal;
        QColor disabled;
    };
    const Case cases[] = {
        {"one per frame",
         {QColor(Qt::red), QColor(Qt::green), QColor(Qt::cyan), QColor(Qt::yellow)},
         Qt::red,
         Qt::yellow},
        {"only the first", {QColor(Qt::magenta), QColor(), QColor(), QColor()}, Qt::magenta, Qt::magenta},
        {"none: white", kNoColours, Qt::white, Qt::white},
    };
    for (const Case& c : cases) {
        // Made anew for each case and gone at the end of the turn, so no earlier button covers the
        // next one in the grab.
        CuteButton button(art::LoadPicture(picture_.Path()), "HILL", c.colours, 200, &parent_);
        parent_.show();
        button.show();
        EXPECT_TRUE(LabelHasColour(button, c.normal)) << c.what;
        button.setEnabled(false);
        EXPECT_TRUE(LabelHasColour(button, c.disabled)) << c.what;
    }
}

TEST_F(CuteButtonLabelTest, WidthFollowsTheDrawnLabelFromTheFirstPaint) {
    CuteButton button(art::LoadPicture(picture_.Path()), "Check update", kNoColours, 100, &parent_);
    // Before any painting the width is the frame plus the label width asked for: 20 + 100 = 120.
    EXPECT_EQ(button.width(), kFrame.width() + 100);
    parent_.show();
    // Grabbing forces a paint, and the paint is what fits the width to the text.
    parent_.grab();
    const QFontMetrics metrics(parent_.font());
    // The label is broken into one word per line, so the wider word sets the width, with the frame
    // and one pixel between them added.
    const int widest = std::max(metrics.horizontalAdvance("Check"), metrics.horizontalAdvance("update"));
    EXPECT_EQ(button.width(), kFrame.width() + 1 + widest);
    EXPECT_EQ(button.HitSize(), QSize(button.width(), kFrame.height()));
}

}  // namespace
}  // namespace launcher
