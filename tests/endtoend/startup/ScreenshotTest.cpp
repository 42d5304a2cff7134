// The real launcher with its window on a virtual display (run under
// xvfb-run), updating a demo game from the reference update server: once the
// update has completed it saves a picture of itself, and the picture shows
// Play in its enabled frame, the bar full with the status text on it, and
// the server line; and the news page as the web engine draws it in the
// window, or the loading picture when the news server fails.

#include <unistd.h>

#include <QColor>
#include <QImage>
#include <QRect>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "harness/PublishedGame.h"
#include "harness/ToolProcess.h"
#include "support/EnvironmentScope.h"
#include "support/TempDir.h"

namespace launcher::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr QPoint kPlayCorner(620, 489);
constexpr QRect kBar(10, 493, 445, 25);
const QColor kPictureKey(0xFF, 0x00, 0xFF);  // the buttons' transparent colour
// The published news page's banner has a sun of one flat colour; the view
// sits at (6, 85), the banner 24 and 18 pixels into it, the sun's centre at
// (470, 78) of the banner, radius 40.
constexpr QPoint kNewsSunCentre(6 + 24 + 470, 85 + 18 + 78);
const QColor kNewsSun(0xE8, 0xB0, 0x4A);
constexpr QPoint kNewsCorner(6, 85);

bool Near(const QColor& a, const QColor& b, int tolerance = 6) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

bool NearWhite(const QColor& colour) { return colour.red() > 220 && colour.green() > 220 && colour.blue() > 220; }

// How many of the drawn pixels of frame `frame` (32 x 32) the screenshot shows at Play's place.
int PlayPixelsMatching(const QImage& shot, const QImage& strip, int frame) {
    int matching = 0;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const QColor art = strip.pixelColor(frame * 32 + x, y);
            if (art.alpha() < 255 || art == kPictureKey) continue;
            matching += Near(shot.pixelColor(kPlayCorner + QPoint(x, y)), art);
        }
    }
    return matching;
}

// How many of the pixels of the sun's upper half (the hills cover part of
// the lower one) within 30 of its centre have its colour, and how many were
// looked at.
std::pair<int, int> SunPixels(const QImage& shot) {
    int sun = 0, checked = 0;
    for (int y = -30; y <= 0; ++y) {
        for (int x = -30; x <= 30; ++x) {
            if (x * x + y * y > 30 * 30) continue;
            ++checked;
            sun += Near(shot.pixelColor(kNewsSunCentre + QPoint(x, y)), kNewsSun, 12);
        }
    }
    return {sun, checked};
}

// How much of the loading picture's upper part (above its animation) the
// news view shows, out of how much was looked at.
std::pair<int, int> OverlayPixels(const QImage& shot, const QImage& overlay) {
    int matching = 0, checked = 0;
    for (int y = 0; y < 120; y += 2) {
        for (int x = 0; x < overlay.width(); x += 2) {
            ++checked;
            matching += Near(shot.pixelColor(kNewsCorner + QPoint(x, y)), overlay.pixelColor(x, y));
        }
    }
    return {matching, checked};
}

class WindowScreenshot : public testing::PublishedGameTest {
protected:
    void SetUp() override {
        if (!LAUNCHER_TRUSTS_DEV_KEY) GTEST_SKIP() << "built with a release key: a release signed here is refused";
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display: run this test under xvfb-run";
        KeepChildrenOffProxies();
        environment_.Remove("QT_QPA_PLATFORM");
        environment_.Remove("WAYLAND_DISPLAY");
        // The news page's web engine loads from 127.0.0.1 only, and calls nowhere else.
        environment_.Remove("LAUNCHER_NEWS_ENGINE");
        environment_.Set("QTWEBENGINE_CHROMIUM_FLAGS",
                         "--disable-background-networking --disable-component-update --disable-sync");
        // As root the engine starts only with the switch that lets it run
        // without its sandbox (the tests run as root).
        if (::geteuid() == 0) environment_.Set("LAUNCHER_NEWS_ENGINE_NO_SANDBOX", "1");
    }

    // The reference server on 127.0.0.1 with two releases of the demo game
    // published, and the first one installed.
    void ServeAndPublish() {
        ASSERT_NO_FATAL_FAILURE(StartServer());
        ASSERT_NO_FATAL_FAILURE(MakeGame(1, 1));
        testing::Publication publication;
        publication.more = {"--server-name", "Screenshot server"};
        ASSERT_NO_FATAL_FAILURE(Publish(publication, server_->url()));
        InstallFirstRelease();
    }

    void InstallFirstRelease() {
        fs::remove_all(dir_ / "install");
        fs::create_directories(dir_ / "install/packs");
        for (const char* pack : {"data.so", "resources.so"}) {
            fs::copy_file(dir_ / "game/v1/packs" / pack, dir_ / "install/packs" / pack);
        }
    }

    // The launcher updating the installation from the server, with its picture
    // taken once the update has completed.
    QImage Screenshot(const std::string& name) {
        const fs::path shotFile = dir_ / (name + ".png");
        ToolResult run =
            RunTool(LAUNCHER_EXECUTABLE,
                    {"--update-server", server_->url(), "--ping-host", "127.0.0.1", "--seed-server", "127.0.0.1",
                     "--program-folder", (dir_ / "install").string(), "--screenshot", shotFile.string()},
                    120s);
        EXPECT_EQ(run.exitCode, 0) << run.output << "\nserver log:\n" << ReadFile(dir_ / "server.log");
        const QImage shot = QImage(QString::fromStdString(shotFile.string())).convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(shot.size(), QSize(720, 540)) << run.output;
        return shot;
    }

    EnvironmentScope environment_;
};

TEST_F(WindowScreenshot, CompletedWindowShowsPlayTheFullBarItsTextTheServerAndTheNewsPage) {
    ASSERT_NO_FATAL_FAILURE(ServeAndPublish());

    const QImage shot = Screenshot("window");
    ASSERT_EQ(shot.size(), QSize(720, 540));
    if (const char* keep = std::getenv("LAUNCHER_KEEP_SCREENSHOT")) shot.save(keep);
    const QImage play(":/art/play.png");
    const QImage bar(":/art/progress.png");
    const QImage background(":/art/background.png");
    ASSERT_FALSE(play.isNull() || bar.isNull() || background.isNull()) << "the window's pictures are not linked in";

    // Play in its enabled (normal) frame, not its disabled one.
    const int normal = PlayPixelsMatching(shot, play, 0);
    const int disabled = PlayPixelsMatching(shot, play, 3);
    EXPECT_GT(normal, 200);
    EXPECT_GT(normal, disabled + 50);

    // The bar full: its right end, where no text reaches, is the full frame
    // (the lower half of the picture); the text differs from it elsewhere.
    int full = 0, fullChecked = 0, text = 0;
    for (int y = 0; y < kBar.height(); ++y) {
        for (int x = 0; x < kBar.width(); ++x) {
            const QColor shown = shot.pixelColor(kBar.topLeft() + QPoint(x, y));
            const QColor art = bar.pixelColor(x, kBar.height() + y);
            if (art.alpha() < 255) continue;  // the rounded ends show what lies below
            if (x >= kBar.width() - 30) {
                ++fullChecked;
                full += Near(shown, art);
            } else {
                text += !Near(shown, art, 40);
            }
        }
    }
    EXPECT_GT(full, fullChecked * 9 / 10);
    EXPECT_GT(text, 30);

    // The server line: white text over the title strip, ending at x = 635.
    int lineRight = -1, linePixels = 0;
    for (int y = 11; y < 40; ++y) {
        for (int x = 200; x < 640; ++x) {
            if (NearWhite(shot.pixelColor(x, y)) && !NearWhite(background.pixelColor(x, y))) {
                ++linePixels;
                lineRight = std::max(lineRight, x);
            }
        }
    }
    EXPECT_GT(linePixels, 20);
    EXPECT_LE(lineRight, 635);
    EXPECT_GE(lineRight, 625);
    EXPECT_EQ(server_->Stop(5000ms), 0);

    // The news page, drawn by the web engine, with the loading picture gone.
    if (!LAUNCHER_HAS_NEWS_ENGINE) return;  // built without it: the view draws its own pages
    const auto [sun, sunChecked] = SunPixels(shot);
    EXPECT_GT(sun, sunChecked * 9 / 10);
    const QImage overlay(":/art/overlay.png");
    const auto [cover, coverChecked] = OverlayPixels(shot, overlay);
    EXPECT_LT(cover, coverChecked / 2);
}

TEST_F(WindowScreenshot, AFailingNewsServerLeavesTheLoadingPictureAndThePictureIsStillTaken) {
    ASSERT_NO_FATAL_FAILURE(ServeAndPublish());
    // Every news page answers 404.
    fs::remove_all(dir_ / "pub/news");
    fs::create_directories(dir_ / "pub/news");
    const QImage overlay(":/art/overlay.png");
    ASSERT_FALSE(overlay.isNull()) << "the window's pictures are not linked in";

    const QImage shot = Screenshot("news-failing");
    ASSERT_EQ(shot.size(), QSize(720, 540));
    EXPECT_EQ(SunPixels(shot).first, 0);
    const auto [cover, checked] = OverlayPixels(shot, overlay);
    EXPECT_GT(cover, checked * 9 / 10);
    EXPECT_EQ(server_->Stop(5000ms), 0);
}

}  // namespace
}  // namespace launcher::testing
