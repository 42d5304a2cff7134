/*
 * Checks that PicturePreload hands out the same images as art::LoadPicture, whether a path was
 * decoded ahead, was already taken or was never listed. Decode runs on a second thread and Take on
 * the test's own.
 */
#include <QImage>
#include <thread>

#include <gtest/gtest.h>

#include "app/window/art/Art.h"
#include "app/window/art/PicturePreload.h"

namespace launcher {
namespace {

// Decoded on a thread of its own, as the window's start-up does.
void DecodeElsewhere(art::PicturePreload& preload) {
    // Joining at once means decoding has finished before the first Take.
    std::thread([&preload] { preload.Decode(); }).join();
}

TEST(PicturePreloadTest, HandsOutWhatLoadPictureGivesWhetherDecodedAheadOrNot) {
    // The missing picture is listed on purpose: decoding must get past it, and taking it gives a
    // null image.
    art::PicturePreload preload({art::kBackground, art::kPlay, ":/art/no-such-picture.png"});
    DecodeElsewhere(preload);
    struct Case {
        const char* path;
        const char* why;
    };
    const Case cases[] = {
        {art::kBackground, "decoded ahead"},
        {art::kBackground, "asked for again: loaded now"},
        {art::kPlay, "decoded ahead"},
        {art::kClose, "never decoded ahead"},
    };
    for (const Case& c : cases) {
        const QImage taken = preload.Take(c.path);
        EXPECT_FALSE(taken.isNull()) << c.path << ": " << c.why;
        EXPECT_EQ(taken, art::LoadPicture(c.path)) << c.path << ": " << c.why;
    }
    EXPECT_TRUE(preload.Take(":/art/no-such-picture.png").isNull());
}

TEST(PicturePreloadTest, TheWindowsFirstPicturesAllExist) {
    art::PicturePreload preload(art::FirstPictures());
    DecodeElsewhere(preload);
    for (const QString& path : art::FirstPictures()) EXPECT_FALSE(preload.Take(path).isNull()) << path.toStdString();
}

}  // namespace
}  // namespace launcher
