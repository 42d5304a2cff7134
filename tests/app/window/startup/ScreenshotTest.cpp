// The real launcher with its window on a virtual display (run under
// xvfb-run), updating a demo game from the reference update server: once the
// update has completed it saves a picture of itself, and the picture shows
// Play in its enabled frame, the bar full with the status text on it, and
// the server line.

#include <QColor>
#include <QImage>
#include <QRect>
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "EnvironmentScope.h"
#include "ToolProcess.h"
#include "support/TempDir.h"

namespace launcher::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr QPoint kPlayCorner(620, 489);
constexpr QRect kBar(10, 493, 445, 25);
const QColor kPictureKey(0xFF, 0x00, 0xFF);  // the buttons' transparent colour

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

class WindowScreenshot : public ::testing::Test {
protected:
    void SetUp() override {
        if (!LAUNCHER_TRUSTS_DEV_KEY) GTEST_SKIP() << "built with a release key: a release signed here is refused";
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display: run this test under xvfb-run";
        KeepChildrenOffProxies();
        environment_.Remove("QT_QPA_PLATFORM");
        environment_.Remove("WAYLAND_DISPLAY");
    }

    void MakePublishAndInstall(const std::string& serverUrl) {
        ToolResult made =
            RunTool(DEMO_GAME_EXECUTABLE, {(dir_ / "game").string(), "--data-mib", "1", "--audio-mib", "1"}, 60s);
        ASSERT_EQ(made.exitCode, 0) << made.output;
        ToolResult published = RunTool(PUBLISH_UPDATE_EXECUTABLE,
                                       {"--old", (dir_ / "game/v1").string(), "--new", (dir_ / "game/v2").string(),
                                        "--out", (dir_ / "pub").string(), "--server-url", serverUrl, "--server-name",
                                        "Screenshot server", "--signing-key", LAUNCHER_DEV_SIGNING_KEY, "--client",
                                        DEMO_CLIENT_EXECUTABLE, "--launcher-version", LAUNCHER_PROJECT_VERSION},
                                       120s);
        ASSERT_EQ(published.exitCode, 0) << published.output;
        fs::create_directories(dir_ / "install/packs");
        for (const char* pack : {"data.so", "resources.so"}) {
            fs::copy_file(dir_ / "game/v1/packs" / pack, dir_ / "install/packs" / pack);
        }
    }

    TempDir dir_;
    EnvironmentScope environment_;
};

TEST_F(WindowScreenshot, CompletedWindowShowsPlayTheFullBarItsTextAndTheServer) {
    fs::create_directories(dir_ / "pub");
    BackgroundServer server(UPDATE_SERVER_EXECUTABLE, {"--root", (dir_ / "pub").string(), "--port", "0"},
                            dir_ / "server.log");
    ASSERT_GT(server.port(), 0) << server.firstLine();
    ASSERT_NO_FATAL_FAILURE(MakePublishAndInstall(server.url()));

    const fs::path shotFile = dir_ / "window.png";
    ToolResult run = RunTool(LAUNCHER_EXECUTABLE,
                             {"--update-server", server.url(), "--ping-host", "127.0.0.1", "--seed-server", "127.0.0.1",
                              "--program-folder", (dir_ / "install").string(), "--screenshot", shotFile.string()},
                             120s);
    ASSERT_EQ(run.exitCode, 0) << run.output << "\nserver log:\n" << ReadFile(dir_ / "server.log");
    if (const char* keep = std::getenv("LAUNCHER_KEEP_SCREENSHOT"))
        fs::copy_file(shotFile, keep, fs::copy_options::overwrite_existing);

    const QImage shot = QImage(QString::fromStdString(shotFile.string())).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(shot.size(), QSize(720, 540)) << run.output;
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
    EXPECT_EQ(server.Stop(5000ms), 0);
}

}  // namespace
}  // namespace launcher::testing
