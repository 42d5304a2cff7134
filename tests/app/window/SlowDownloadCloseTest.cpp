// The close question against a real worker downloading slowly from the
// in-process server: No lets the download go on, Yes cancels it and the
// window closes once the worker has published the cancelled state.

#include <QSignalSpy>

#include <gtest/gtest.h>

#include "WindowTestSupport.h"
#include "app/window/WindowFrontEnd.h"
#include "app/window/controls/CuteButton.h"
#include "core/settings/LauncherSettings.h"
#include "core/status/UserQuestion.h"
#include "core/trace/ErrorReport.h"
#include "core/update/ReachabilityProbe.h"
#include "core/update/UpdateWorker.h"
#include "support/TempDir.h"
#include "support/TestHttpServer.h"
#include "support/TestRelease.h"
#include "support/Utf16.h"

namespace launcher::testing {
namespace {

class SlowDownloadClose : public ::testing::Test {
protected:
    void SetUp() override {
        ResetSettingsForTesting();
        UpdateSettings([this](LauncherSettings& settings) {
            settings.programFolder = dir_.path();
            settings.currentUpdateUrl = server_.url("/");
            settings.endpoints.pingHost = "127.0.0.1";
            settings.endpoints.seedServer = "127.0.0.1";
            settings.UpdaterFilename = "Update";
        });
        // A launcher without a version: any updater the release lists is newer.
        options_.launcherExecutable = dir_ / "launcher-under-test";
        WriteFile(options_.launcherExecutable, "no version here");
        options_.updatePublicKey = LAUNCHER_TEST_PUBLIC_KEY;
        options_.ping = [](const std::string&) { return 1; };

        server_.server().Get("/info.php", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(Utf16("0"), "text/plain; charset=utf-16le");  // the launcher is outdated
        });
        const std::string updater = ReadFile(PROCESS_PROBE_PATH);
        release_.List(ReleaseRole::kUpdater, "patch/Update", updater);
        release_.Publish();
        // About twenty seconds of download: time enough to ask twice.
        server_.serveSlowly("/patch/Update", updater, 400, std::chrono::milliseconds(50));
    }

    void TearDown() override {
        worker_.StopUpdateThread(true);
        ResetSettingsForTesting();
    }

    std::size_t UpdaterRequests() { return server_.requestsFor("/patch/Update").size(); }

    // What the app would make and share between the window and the worker.
    UpdateStatus status_;
    QuestionSink questions_;
    WorkerRunner worker_{status_, questions_};
    WorkerOptions options_;
    TempDir dir_;
    TestHttpServer server_;
    TestRelease release_{server_};
};

TEST_F(SlowDownloadClose, NoGoesOnAndYesCancelsAndCloses) {
    MainWindow window(
        LauncherServices(status_, worker_, std::make_shared<ReachabilityProbe>(status_), "127.0.0.1", {}));
    QSignalSpy closed(&window, &MainWindow::Closed);
    window.show();
    worker_.StartUpdateThread(options_);
    window.StartStatusTimer();
    ASSERT_TRUE(SpinUntil([this] { return status_.State() == LAUNCHER_DOWNLOADING; }))
        << status_.State() << " " << status_.Errors().Text();
    {
        BoxAnswerer no(QMessageBox::No);
        window.CloseButton()->click();
        ASSERT_EQ(no.Count(), 1);
    }
    EXPECT_FALSE(status_.IsCanceled());
    const int progress = status_.GetState().progress;
    ASSERT_TRUE(SpinUntil([&] { return status_.GetState().progress > progress; }));
    EXPECT_EQ(status_.State(), LAUNCHER_DOWNLOADING);
    EXPECT_TRUE(window.isVisible());

    {
        BoxAnswerer yes(QMessageBox::Yes);
        window.close();  // as the window manager closes it
        ASSERT_EQ(yes.Count(), 1);
    }
    ASSERT_TRUE(SpinUntil([&] { return closed.count() == 1; }));
    EXPECT_EQ(status_.State(), UPDATE_CANCELED);
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(std::filesystem::exists(dir_ / "Update"));
}

}  // namespace
}  // namespace launcher::testing
