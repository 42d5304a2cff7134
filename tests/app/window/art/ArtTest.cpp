/*
 * Checks the pictures built into the program against what the window's layout and painting rely
 * on: exact sizes, a black news area, an animated loading picture and a null result for a missing
 * file. The pictures are read through Qt's image classes and the loaders of the art namespace.
 */
#include <QImageReader>
#include <algorithm>

#include <gtest/gtest.h>

#include "app/window/art/Art.h"

namespace launcher {
namespace {

TEST(ArtTest, EveryPictureHasTheSizeTheWindowPlacesItAt) {
    struct Case {
        const char* path;
        QSize size;
    };
    // Button pictures are strips of four frames side by side, hence the factor 4 in their widths;
    // the progress picture is two rows of 25 pixels.
    const Case cases[] = {
        {art::kBackground, {720, 540}},  {art::kPlay, {4 * 32, 32}},      {art::kCheck, {4 * 32, 32}},
        {art::kSettings, {4 * 19, 19}},  {art::kMinimise, {4 * 19, 19}},  {art::kClose, {4 * 19, 19}},
        {art::kProgress, {445, 2 * 25}}, {art::kOverlay, {708, 384}},     {art::kLoading, {76, 76}},
        {art::kIcon, {256, 256}},        {":/art/icon-16.png", {16, 16}},
    };
    for (const Case& c : cases) {
        const QString path = c.path;
        EXPECT_EQ(QImage(path).size(), c.size) << c.path;
        QString sharp = path;
        sharp.insert(sharp.lastIndexOf('.'), "@2x");
        EXPECT_EQ(QImage(sharp).size(), c.size * 2) << c.path;
    }
}

TEST(ArtTest, NewsAreaOfTheBackgroundIsPlainBlack) {
    const QImage background(art::kBackground);
    const QRect newsArea(6, 85, 708, 385);
    int other = 0;
    // QRect's bottom() and right() are the last row and column inside, here 469 and 713, so the
    // loops include them.
    for (int y = newsArea.top(); y <= newsArea.bottom(); ++y) {
        for (int x = newsArea.left(); x <= newsArea.right(); ++x) other += background.pixel(x, y) != qRgb(0, 0, 0);
    }
    EXPECT_EQ(other, 0);
}

TEST(ArtTest, LoadingPictureIsAnimated) {
    QImageReader reader(art::kLoading);
    EXPECT_TRUE(reader.supportsAnimation());
    EXPECT_GT(reader.imageCount(), 1);
    EXPECT_GT(reader.nextImageDelay(), 0);
    // Every frame decodes whole: black round a ring whose leading dot has the full accent colour.
    for (int frame = 0; frame < reader.imageCount(); ++frame) {
        const QImage image = reader.read();
        ASSERT_EQ(image.size(), QSize(76, 76)) << frame;
        EXPECT_EQ(image.pixel(0, 0), qRgb(0, 0, 0)) << frame;
        EXPECT_EQ(image.pixel(75, 75), qRgb(0, 0, 0)) << frame;
        QRgb brightest = 0;
        for (int y = 0; y < image.height(); ++y) {
            // The mask drops the alpha byte, and the maximum is taken over the number 0xRRGGBB, so
            // red weighs most in what counts as brightest.
            for (int x = 0; x < image.width(); ++x) brightest = std::max(brightest, image.pixel(x, y) & RGB_MASK);
        }
        EXPECT_EQ(brightest, qRgb(0x3d, 0x9b, 0xe9) & RGB_MASK) << frame;
    }
}

TEST(ArtTest, MissingPictureIsNullNotFatal) {
    EXPECT_TRUE(art::LoadPicture(":/art/no-such-picture.png").isNull());
    EXPECT_FALSE(art::LoadPicture(art::kPlay).isNull());
    EXPECT_FALSE(art::ApplicationIcon().isNull());
}

}  // namespace
}  // namespace launcher
