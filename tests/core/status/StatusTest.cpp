/*
 * Tests how the state of an update run reaches the user: UpdateStatus holds the state, cancel
 * flag, rate, size text and error report, and a snapshot copies them out together with the bar
 * position. Further tests cover the formatter that fills localized texts and the builder that
 * turns such inputs into one status line. Worker code can ask for cancellation through the status
 * itself or through free functions, which see only the status bound to their own thread by a
 * CancelScope.
 */
#include <thread>

#include <gtest/gtest.h>

#include "core/locale/Localizer.h"
#include "core/status/LocalizedFormat.h"
#include "core/status/StatusText.h"
#include "core/status/UpdateStatus.h"
#include "core/trace/CallTrace.h"
#include "core/trace/ErrorReport.h"

namespace launcher {
namespace {

TEST(ProgressBarTest, PositionsFollowTheStateFormula) {
    struct Case {
        int state, progress, bar;
    };
    const Case cases[] = {
        {PATCH_DOWNLOADING, 50, 64},     {RESOURCES_EXTRACTING, 100, 215}, {TORRENT_DOWNLOADING, 77, 43},
        {LAUNCHER_DOWNLOADING, 40, 102}, {CLIENT_DOWNLOADING, 100, 255},   {CLIENT_CHECKING, 100, 43},
        {PATCH_EXTRACTING, 0, 86},       {PATCH_INSTALLING, 10, 133},      {UPDATE_COMPLETED, -1, 255},
        {UPDATE_FAILED, 90, 0},          {QUEUED_FOR_CHECKING, 90, 0},     {CLIENT_CHECKING, -1, 0},
        {LAUNCHER_DOWNLOADING, -1, -2},
    };
    // The launcher's own download spans the whole bar, so 40 percent of 255 is 102, and a progress
    // of -1 falls below zero to -2. Other states share the bar: a finished CLIENT_CHECKING stops
    // at 43, and PATCH_EXTRACTING starts at 86.
    for (const Case& c : cases) {
        EXPECT_EQ(ProgressBarPosition(c.state, c.progress), c.bar) << c.state << " " << c.progress;
    }
}

TEST(UpdateStatusTest, StopEventReleasesOneWaitPerSet) {
    UpdateStatus status;
    status.StopEvent().Set();
    // The first wait uses up the signal, so the second has to run into its time-out.
    EXPECT_TRUE(status.StopEvent().WaitFor(std::chrono::milliseconds(10)));
    EXPECT_FALSE(status.StopEvent().WaitFor(std::chrono::milliseconds(10)));
    std::thread setter([&] { status.StopEvent().Set(); });
    // Either order of the threads passes, because a Set that comes before the Wait is kept for it.
    status.StopEvent().Wait();
    setter.join();
}

TEST(UpdateStatusTest, ThrowIfCanceledFollowsTheFlag) {
    UpdateStatus status;
    // Binds the status to this thread; the free ThrowIfCanceled below finds the flag only through
    // this binding.
    CancelScope scope(status);
    EXPECT_NO_THROW(ThrowIfCanceled());
    EXPECT_NO_THROW(status.ThrowIfCanceled());
    status.SetCancel(true);
    EXPECT_THROW(ThrowIfCanceled(), UpdateCanceled);
    EXPECT_THROW(status.ThrowIfCanceled(), UpdateCanceled);
    // Another thread works for no run unless it binds one.
    std::thread([] {
        EXPECT_FALSE(IsCanceled());
        EXPECT_NO_THROW(ThrowIfCanceled());
    }).join();
}

// The two ways a run ends cancelled are apart: the front end's flag does not
// make the published state cancelled, nor the other way round.
TEST(UpdateStatusTest, RunCanceledFollowsThePublishedStateNotTheFlag) {
    UpdateStatus flagged;
    flagged.SetCancel(true);
    EXPECT_FALSE(flagged.RunCanceled());
    UpdateStatus ended;
    ended.SetState(UPDATE_CANCELED, -1);
    EXPECT_TRUE(ended.RunCanceled());
    EXPECT_FALSE(ended.IsCanceled());
}

TEST(UpdateStatusTest, SnapshotCarriesEverythingAFrontEndShows) {
    UpdateStatus status;
    status.SetSizeText("3 MB/10 MB");
    status.SetDownloadRate(2048);
    status.SetState(PATCH_DOWNLOADING, 50);
    StatusSnapshot running = status.Snapshot();
    EXPECT_EQ(running.state, PATCH_DOWNLOADING);
    // The bar is derived from state and progress: PATCH_DOWNLOADING at 50 is the 64 of the table
    // above.
    EXPECT_EQ(running.bar, 64);
    EXPECT_EQ(running.sizeText, "3 MB/10 MB");
    EXPECT_EQ(running.downloadRate, 2048u);
    EXPECT_TRUE(running.errorReport.empty());
    EXPECT_EQ(running.reachability, Reachability::kUnknown);

    // The worker records the report before it publishes the failure.
    status.Errors().Record("a report", 77, FormatCallTrace());
    status.SetState(UPDATE_FAILED, -1);
    status.SetReachability(Reachability::kReachable);
    StatusSnapshot failed = status.Snapshot();
    // rfind from position 0 is a starts-with check, which leaves room for text after the recorded
    // message.
    EXPECT_EQ(failed.errorReport.rfind("a report", 0), 0u);
    EXPECT_EQ(failed.errorCode, 77);
    EXPECT_EQ(failed.reachability, Reachability::kReachable);
    EXPECT_FALSE(status.Errors().Text().empty());  // a snapshot does not take the report
}

TEST(LocalizedFormatTest, OnlyKnownConversionsAreFilled) {
    EXPECT_EQ(FormatLocalized("Updating: %i%%", {42LL}), "Updating: 42%");
    // 1.25 is exact in binary, so the tie goes to the even digit and prints 1.2.
    EXPECT_EQ(FormatLocalized("a %s | %.1fMB/s", {std::string("x"), 1.25}), "a x | 1.2MB/s");
    // Server-supplied texts never reach printf: unknown or surplus conversions stay text.
    EXPECT_EQ(FormatLocalized("%n%x %s %i|", {7LL}), "%n%x 7 |");
    EXPECT_EQ(FormatLocalized("100%", {}), "100%");
}

TEST(StatusTextTest, BuiltInTextsForEachStateKind) {
    CLocalizer::instance().setCurrentLanguage("");
    auto line = [](StatusInputs in) { return BuildStatusLine(in); };
    // A progress of -1 is shown as 0%.
    EXPECT_EQ(line({CLIENT_CHECKING, -1, "", 0, false})->text, "Checking version of client: 0%");
    // The size text brings its own leading space, hence two after the dash. A rate of 1023 bytes a
    // second rounds to 0.0; the 1572864 of the next case is exactly 1.5 MiB.
    EXPECT_EQ(line({PATCH_DOWNLOADING, 37, " 5MegaByte/10MegaByte", 1023, false})->text,
              "Downloading patch for client: 37% -  5MegaByte/10MegaByte | 0.0MB/s");
    EXPECT_EQ(line({PATCH_DOWNLOADING, 1, "", 3u * 1048576 / 2, false})->text,
              "Downloading patch for client: 1% -  | 1.5MB/s");
    EXPECT_EQ(line({UPDATE_FAILED, -1, "", 0, false})->text, "An error occurred during the update!");
    // The last input alone picks between the two failure texts.
    EXPECT_EQ(line({UPDATE_FAILED, -1, "", 0, true})->text, "Update server currently unavailable");
    auto queued = line({QUEUED_FOR_CHECKING, -1, "", 0, false});
    EXPECT_EQ(queued->text, "Preparation for downloading");
    EXPECT_TRUE(queued->trayTipIsText);
    EXPECT_EQ(line({DOWNLOAD_DIRECTX, 10, " 10MegaByte/95MegaByte", 0, false})->text,
              "DownloadDirectX -  10MegaByte/95MegaByte");
    // These states have no line at all, so callers must test the result before using it.
    EXPECT_FALSE(line({UPDATE_IDLE, 0, "", 0, false}));
    EXPECT_FALSE(line({UPDATE_CANCELED, -1, "", 0, false}));
    EXPECT_FALSE(line({LAUNCHER_RESTARTING, -1, "", 0, false}));
}

}  // namespace
}  // namespace launcher
