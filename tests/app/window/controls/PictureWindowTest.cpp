/*
 * Checks that a picture widget paints its picture unscaled at the top left and leaves the rest to
 * its parent. The parent is filled green, so green in a grabbed pixel means nothing was painted
 * there.
 */
#include <gtest/gtest.h>

#include "app/window/art/Art.h"

#include "StripPicture.h"
#include "app/window/controls/PictureWindow.h"

namespace launcher {
namespace {

TEST(PictureWindowTest, DrawsThePictureAtItsCornerInItsOwnSize) {
    StripPicture picture(QSize(30, 20), {Qt::blue});
    // Declared before the child, so the child is destroyed first and the parent does not delete a
    // stack object.
    QWidget parent;
    parent.setAutoFillBackground(true);
    parent.setPalette(QPalette(Qt::green));
    parent.resize(100, 100);
    PictureWindow window(art::LoadPicture(picture.Path()), &parent);
    EXPECT_EQ(window.size(), QSize(30, 20));
    window.resize(60, 60);
    parent.show();
    // (29, 19) is the last pixel of the 30 by 20 picture; (40, 40) lies outside it but inside the
    // enlarged widget.
    EXPECT_EQ(PixelOf(window, {29, 19}), QColor(Qt::blue));
    EXPECT_EQ(PixelOf(window, {40, 40}), QColor(Qt::green));
}

TEST(PictureWindowTest, MissingPictureDrawsNothing) {
    QWidget parent;
    parent.setAutoFillBackground(true);
    parent.setPalette(QPalette(Qt::green));
    parent.resize(50, 50);
    PictureWindow window(art::LoadPicture(":/no/such/overlay.png"), &parent);
    window.resize(40, 40);
    parent.show();
    EXPECT_EQ(PixelOf(window, {10, 10}), QColor(Qt::green));
}

}  // namespace
}  // namespace launcher
