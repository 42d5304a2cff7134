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
        updateStatus().ResetForTesting();
        ClearErrorReport();
        InstallUserQuestion(nullptr);
        UpdateSettings([this](LauncherSettings& settings) {
            settings.programFolder = dir_.path();
            settings.currentUpdateUrl = server_.url("/");
            settings.endpoints.pingHost = "127.0.0.1";
            settings.endpoints.seedServer = "127.0.0.1";
            settings.UpdaterFilename = "Update";
        });
        WorkerOptions options;
        // A launcher without a version: any updater the release lists is newer.
        options.launcherExecutable = dir_ / "launcher-under-test";
        WriteFile(options.launcherExecutable, "no version here");
        options.updatePublicKey = LAUNCHER_TEST_PUBLIC_KEY;
        options.ping = [](const std::string&) { return 1; };
        SetWorkerOptions(options);

        server_.server().Get("/info.php", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(Utf16("0"), "text/plain; charset=utf-16le");  // the launcher is outdated
        });
        const std::string updater = ReadFile(PROCESS_PROBE_PATH);
        release_.List(ReleaseRole::Updater, "patch/Update", updater);
        release_.Publish();
        // About twenty seconds of download: time enough to ask twice.
        server_.serveSlowly("/patch/Update", updater, 400, std::chrono::milliseconds(50));
    }

    void TearDown() override {
        StopUpdateThread(true);
        updateStatus().ResetForTesting();
        ResetSettingsForTesting();
    }

    std::size_t UpdaterRequests() { return server_.requestsFor("/patch/Update").size(); }

    TempDir dir_;
    TestHttpServer server_;
    TestRelease release_{server_};
};

TEST_F(SlowDownloadClose, NoGoesOnAndYesCancelsAndCloses) {
    MainWindow window(LauncherServices(std::make_shared<ReachabilityProbe>(), "127.0.0.1", {}));
    QSignalSpy closed(&window, &MainWindow::Closed);
    window.show();
    StartUpdateThread();
    window.StartStatusTimer();
    ASSERT_TRUE(SpinUntil([] { return updateStatus().State() == LAUNCHER_DOWNLOADING; }))
        << updateStatus().State() << " " << ErrorReport();
    {
        BoxAnswerer no(QMessageBox::No);
        window.CloseButton()->click();
        ASSERT_EQ(no.Count(), 1);
    }
    EXPECT_FALSE(updateStatus().IsCanceled());
    const int progress = updateStatus().GetState().progress;
    ASSERT_TRUE(SpinUntil([&] { return updateStatus().GetState().progress > progress; }));
    EXPECT_EQ(updateStatus().State(), LAUNCHER_DOWNLOADING);
    EXPECT_TRUE(window.isVisible());

    {
        BoxAnswerer yes(QMessageBox::Yes);
        window.close();  // as the window manager closes it
        ASSERT_EQ(yes.Count(), 1);
    }
    ASSERT_TRUE(SpinUntil([&] { return closed.count() == 1; }));
    EXPECT_EQ(updateStatus().State(), UPDATE_CANCELED);
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(std::filesystem::exists(dir_ / "Update"));
}

}  // namespace
}  // namespace launcher::testing
