// Play against the real demo client: it runs only with the launcher's switch
// and token, in its own folder, and the window comes back when it ends; a
// missing client file shows the file-access error and leaves the window as
// it was; a client that fails at its start says so.

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "WindowTestSupport.h"
#include "app/launcher/GameClient.h"
#include "app/window/GameLaunch.h"
#include "app/window/controls/CuteButton.h"
#include "core/locale/Localizer.h"
#include "core/settings/LauncherSettings.h"
#include "core/status/LocalizedFormat.h"
#include "platform/Processes.h"
#include "support/TempDir.h"

namespace launcher::testing {
namespace {

namespace fs = std::filesystem;

// `SetUp` brings a real MainWindow to the state where Play is enabled, with a fake worker behind
// it but the launcher's real code for starting a client. No client file is put in the game folder;
// each test places the one it needs, or none.
class GameLaunchTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetSettingsForTesting();
        UpdateSettings([this](LauncherSettings& settings) {
            settings.programFolder = dir_.path();
            settings.GameFolder = "game\\";
            settings.GameFilename = "Varnel";
        });
        fs::create_directories(dir_ / "game");
        ::setenv("VARNEL_DEMO_CLIENT_REPORT", (dir_ / "client-report.txt").c_str(), 1);
        // Published before the window exists, so its first `Tick` finds a completed update and the
        // Play button can be used at once.
        worker_.Publish(UPDATE_COMPLETED);
        FakeWorker* worker = &worker_;
        WindowServices services = worker_.Services();
        // Counts the click and then starts a real process, so the tests cover the settings, the
        // path and the arguments as well as the button.
        services.startGame = [worker] {
            ++worker->gameStarts;
            return StartClientOfCurrentSettings();
        };
        window_ = std::make_unique<MainWindow>(services);
        window_->show();
        window_->Tick();
    }
    void TearDown() override {
        ::unsetenv("VARNEL_DEMO_CLIENT_REPORT");
        ResetSettingsForTesting();
    }

    TempDir dir_;
    FakeWorker worker_;
    // Destroyed before `worker_`, to which its services hold a pointer.
    std::unique_ptr<MainWindow> window_;
};

TEST_F(GameLaunchTest, PlayStartsTheClientInItsFolderWithItsToken) {
    fs::copy_file(DEMO_CLIENT_EXECUTABLE, dir_ / "game/Varnel");
    BoxAnswerer boxes;
    ASSERT_TRUE(window_->PlayButton()->isEnabled());
    window_->PlayButton()->click();
    ASSERT_TRUE(SpinUntil([&] { return fs::exists(dir_ / "client-report.txt"); }, 10000));
    // The file exists before its text is complete; the closing newline marks the end of the
    // report.
    ASSERT_TRUE(SpinUntil([&] { return ReadFile(dir_ / "client-report.txt").ends_with("\n"); }, 10000));
    EXPECT_EQ(ReadFile(dir_ / "client-report.txt"),
              "Varnel demo client started by the launcher in " + fs::canonical(dir_ / "game").string() + "\n");
    EXPECT_EQ(worker_.gameStarts, 1);
    // The demo client ends at once, and well: the window is back, and quiet.
    ASSERT_TRUE(SpinUntil([&] { return !window_->isMinimized(); }, 10000));
    EXPECT_TRUE(window_->isVisible());
    // A condition that never holds keeps the event loop running for the full 300 ms, long enough
    // for a late message box to appear.
    SpinUntil([] { return false; }, 300);
    EXPECT_EQ(boxes.Count(), 0);
}

TEST_F(GameLaunchTest, AClientFailingAtItsStartIsReportedAndTheWindowComesBack) {
    // A script in the client's place that ends at once with code 3, the number the message must
    // then carry.
    WriteFile(dir_ / "game/Varnel", "#!/bin/sh\nexit 3\n");
    fs::permissions(dir_ / "game/Varnel", fs::perms::owner_all);
    BoxAnswerer boxes;
    window_->PlayButton()->click();
    // Checked before any events are processed: the click itself minimizes the window.
    EXPECT_TRUE(window_->isMinimized());
    ASSERT_TRUE(SpinUntil([&] { return boxes.Count() == 1; }, 10000));
    EXPECT_EQ(boxes.LastText().toStdString(), FormatLocalized(getL("ClientFailedAtStart"), {3LL}));
    // Looks for the number on its own, as the comparison above would also hold if the localized
    // text had no place for it.
    EXPECT_NE(boxes.LastText().indexOf("3"), -1);
    EXPECT_FALSE(window_->isMinimized());
    EXPECT_TRUE(window_->PlayButton()->isEnabled());
}

TEST_F(GameLaunchTest, MissingClientShowsTheFileAccessErrorAndTheWindowStays) {
    BoxAnswerer boxes;
    window_->PlayButton()->click();
    // No waiting here, because the error is shown within the click.
    EXPECT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.LastText().toStdString(), getL("FILEACCESS_ERROR_MSG"));
    EXPECT_TRUE(window_->isVisible());
    EXPECT_FALSE(window_->isMinimized());
    EXPECT_TRUE(window_->PlayButton()->isEnabled());
}

TEST(DemoClient, RefusesToRunWithoutTheLaunchersToken) {
    TempDir dir;
    // In turn: no arguments, the switch alone, the switch with a wrong token, and both correct
    // parts joined into one argument. Each must end with code 2.
    const std::vector<std::vector<std::string>> wrong = {
        {},
        {ClientStartArguments().front()},
        {ClientStartArguments().front(), "not-the-token"},
        {ClientStartArguments().front() + " " + ClientStartArguments().back()}};
    for (const auto& arguments : wrong)
        EXPECT_EQ(platform::RunProgram(DEMO_CLIENT_EXECUTABLE, arguments, dir.path()), 2);
    EXPECT_EQ(platform::RunProgram(DEMO_CLIENT_EXECUTABLE, ClientStartArguments(), dir.path()), 0);
}

TEST(LaunchGame, StartsOnlyOnceTheUpdateHasCompleted) {
    int starts = 0;
    auto start = [&] { return ++starts > 0; };
    // Walks through the state numbers in order, so a state added between these two is covered
    // without changing the test.
    for (int state = UPDATE_IDLE; state <= INSTALL_DIRECTX; ++state) {
        if (state == UPDATE_COMPLETED) continue;
        EXPECT_EQ(LaunchGame(state, start), LaunchOutcome::kNotReady) << state;
    }
    EXPECT_EQ(starts, 0);
    EXPECT_EQ(LaunchGame(UPDATE_COMPLETED, start), LaunchOutcome::kStarted);
    // A completed update is not enough: a start that returns false is told apart from one not
    // attempted.
    EXPECT_EQ(LaunchGame(UPDATE_COMPLETED, [] { return false; }), LaunchOutcome::kFailed);
}

TEST(GameClientPath, StaysInsideTheInstallation) {
    LauncherSettings settings;
    settings.programFolder = "/opt/game";
    settings.GameFolder = "game\\";
    settings.GameFilename = "Varnel";
    EXPECT_EQ(GameClientPath(settings), fs::path("/opt/game/game/Varnel"));
    // Two steps up from /opt/game/game lead to /opt, so the name would mean /opt/bin/sh, outside
    // the program folder, and no path is given.
    settings.GameFilename = "..\\..\\bin\\sh";
    EXPECT_EQ(GameClientPath(settings), std::nullopt);
}

}  // namespace
}  // namespace launcher::testing
