// Every row of the main window's status table, the button rules, the tray tip
// and the server line, from the pure mapping (the built-in English texts).

#include <string>

#include <gtest/gtest.h>

#include "app/window/StatusView.h"

namespace launcher {
namespace {

constexpr char kApp[] = "launcher";

// Builds a snapshot as a publisher would: the bar is derived from state and progress through
// ProgressBarPosition, so the tables below check that function together with MapStatus.
// Reachability and the error report keep their defaults; a test that needs them sets them on the
// returned snapshot.
StatusSnapshot Status(int state, int progress = 0, std::string sizeText = {}, std::uint64_t rate = 0) {
    StatusSnapshot status;
    status.state = state;
    status.progress = progress;
    status.bar = ProgressBarPosition(state, progress);
    status.sizeText = std::move(sizeText);
    status.downloadRate = rate;
    return status;
}

// The expected bars pin how the phases share one 0 to 255 scale. Checking the client at 40% gives
// 17, a patch download starts at 43 and stands at 47 after 10%, and installing starts at 129,
// where extracting ended. A progress of -1 is shown as 0%. The rate is in bytes per second: 3u <<
// 20 prints as 3.0MB/s, while 1023 rounds down to 0.0MB/s.
TEST(StatusView, EveryKnownStateShowsItsTextBarAndTip) {
    struct Row {
        StatusSnapshot status;
        const char* text;
        int bar;
        const char* tip;  // nullptr: the application name
    };
    const Row rows[] = {
        {Status(LAUNCHER_CHECKING), "Checking version of launcher...", 0, nullptr},
        {Status(LAUNCHER_DOWNLOADING, 50), "Updating launcher: 50%", 127, nullptr},
        {Status(CLIENT_CHECKING, 40), "Checking version of client: 40%", 17, nullptr},
        {Status(CLIENT_CHECKING, -1), "Checking version of client: 0%", 0, nullptr},
        {Status(CLIENT_DOWNLOADING, 100), "Updating client: 100%", 255, nullptr},
        {Status(TORRENT_DOWNLOADING), "Downloading torrent-files...", 43, nullptr},
        {Status(PATCH_DOWNLOADING, 10, "1.2 MB / 12 MB", 3u << 20),
         "Downloading patch for client: 10% - 1.2 MB / 12 MB | 3.0MB/s", 47, nullptr},
        {Status(PATCH_DOWNLOADING, 0, "0 B", 1023), "Downloading patch for client: 0% - 0 B | 0.0MB/s", 43, nullptr},
        {Status(PATCH_EXTRACTING, 100), "Extracting patch for client: 100%", 129, nullptr},
        {Status(PATCH_INSTALLING, 0), "Installing patch for client: 0%", 129, nullptr},
        {Status(RESOURCES_EXTRACTING, 100), "Extracting client's resources: 100%", 215, nullptr},
        {Status(UPDATE_COMPLETED, -1), "Everything is ready to enter the zone!", 255, nullptr},
        {Status(UPDATE_FAILED, -1), "An error occurred during the update!", 0, nullptr},
        {Status(QUEUED_FOR_CHECKING), "Preparation for downloading", 0, "Preparation for downloading"},
        {Status(CHECK_VC_REDIST), "CheckVCRedist", 0, nullptr},
        {Status(CHECK_DIRECTX), "CheckDirectX", 0, nullptr},
        {Status(DOWNLOAD_VC_REDIST, 7, "1 MB"), "DownloadVCRedist - 1 MB", 0, "DownloadVCRedist - 1 MB"},
        {Status(DOWNLOAD_DIRECTX, 7, "2 MB"), "DownloadDirectX - 2 MB", 0, "DownloadDirectX - 2 MB"},
        {Status(INSTALL_VC_REDIST), "InstallVCRedist", 0, nullptr},
        {Status(INSTALL_DIRECTX), "InstallDirectX", 0, nullptr},
    };
    for (const Row& row : rows) {
        StatusView view = MapStatus(row.status, {}, kApp);
        // Names the row in a failure message, since all rows share the same expectations.
        SCOPED_TRACE(row.text);
        EXPECT_TRUE(view.known);
        EXPECT_FALSE(view.closeWindow);
        EXPECT_EQ(view.text, row.text);
        EXPECT_EQ(view.barPosition, row.bar);
        // A null tip in the row stands for the application name; the rows with a tip of their own
        // expect the same string as the status text.
        EXPECT_EQ(view.trayTip, row.tip ? row.tip : kApp);
    }
}

// The window's bar is held within 0 to 255, but the taskbar value is passed on as published, so
// whatever takes it has to cope with values outside that range.
TEST(StatusView, BarIsClampedWhileTheTaskbarGetsThePublishedValue) {
    StatusSnapshot status = Status(CLIENT_CHECKING, -100);
    // Guards the test itself: unless -100 really yields a negative bar, the clamp to 0 below would
    // prove nothing.
    ASSERT_LT(status.bar, 0);
    StatusView view = MapStatus(status, {}, kApp);
    EXPECT_EQ(view.barPosition, 0);
    EXPECT_EQ(view.taskbarValue, status.bar);
    // Set by hand, past the upper end: 300 must come out as 255.
    status.bar = 300;
    EXPECT_EQ(MapStatus(status, {}, kApp).barPosition, 255);
}

TEST(StatusView, StatesOutsideTheTableChangeOnlyTheButtons) {
    // The braces around UPDATE_IDLE turn it into an int, because a braced list in a range-for
    // needs elements of one type. 21 and -1 are numbers without a row in the table.
    for (int state : {int{UPDATE_IDLE}, 21, -1}) {
        StatusView view = MapStatus(Status(state), {true, true}, kApp);
        EXPECT_FALSE(view.known) << state;
        EXPECT_EQ(view.play, ButtonChange::kDisable) << state;
        EXPECT_EQ(view.check, ButtonChange::kDisable) << state;
        // With both buttons already off there is nothing to change, so the same states answer
        // kKeep instead of kDisable.
        EXPECT_EQ(MapStatus(Status(state), {false, false}, kApp).play, ButtonChange::kKeep) << state;
    }
}

// These two states ask for the window to close. They leave the text empty, and buttons that were
// on are still switched off.
TEST(StatusView, CancelledAndRestartingCloseTheWindowAndShowNothing) {
    for (int state : {UPDATE_CANCELED, LAUNCHER_RESTARTING}) {
        StatusView view = MapStatus(Status(state, -1), {true, true}, kApp);
        EXPECT_TRUE(view.closeWindow) << state;
        EXPECT_TRUE(view.text.empty()) << state;
        EXPECT_EQ(view.play, ButtonChange::kDisable) << state;
        EXPECT_EQ(view.check, ButtonChange::kDisable) << state;
    }
}

// MapStatus answers with a change relative to the buttons' present state, not with the wanted
// state itself. A button that is already as it should be gets kKeep: a completed update gives
// kEnable for buttons that are off and kKeep for buttons that are on.
TEST(StatusView, ButtonRules) {
    struct Rule {
        int state;
        // The buttons as they are before the status is mapped; the two expected changes are
        // measured against this.
        ButtonStates before;
        ButtonChange play;
        ButtonChange check;
    };
    const Rule rules[] = {
        // Completed enables both; any later state disables Play.
        {UPDATE_COMPLETED, {false, false}, ButtonChange::kEnable, ButtonChange::kEnable},
        {UPDATE_COMPLETED, {true, true}, ButtonChange::kKeep, ButtonChange::kKeep},
        {LAUNCHER_CHECKING, {true, true}, ButtonChange::kDisable, ButtonChange::kDisable},
        {PATCH_DOWNLOADING, {false, false}, ButtonChange::kKeep, ButtonChange::kKeep},
        // After a failure only Check update.
        {UPDATE_FAILED, {false, false}, ButtonChange::kKeep, ButtonChange::kEnable},
        {UPDATE_FAILED, {true, true}, ButtonChange::kDisable, ButtonChange::kKeep},
    };
    for (const Rule& rule : rules) {
        StatusView view = MapStatus(Status(rule.state, -1), rule.before, kApp);
        EXPECT_EQ(view.play, rule.play) << rule.state << " " << rule.before.play;
        EXPECT_EQ(view.check, rule.check) << rule.state << " " << rule.before.check;
    }
}

// Only a reachable internet selects the text that blames the update server. An unreachable one
// gets the general error text, as does a snapshot whose reachability was left at its default,
// which the table of states above covers.
TEST(StatusView, FailureChoosesItsTextByTheInternetAndShowsAReportOnce) {
    StatusSnapshot failed = Status(UPDATE_FAILED, -1);
    failed.reachability = Reachability::kReachable;
    EXPECT_EQ(MapStatus(failed, {}, kApp).text, "Update server currently unavailable");
    failed.reachability = Reachability::kUnreachable;
    EXPECT_EQ(MapStatus(failed, {}, kApp).text, "An error occurred during the update!");

    // A failure asks for a probe and for the cancel flag even though this snapshot already carries
    // a probe's answer.
    StatusView view = MapStatus(failed, {}, kApp);
    EXPECT_TRUE(view.probeReachability);
    EXPECT_TRUE(view.setCancel);
    EXPECT_FALSE(view.showErrorReport);
    // The flag follows the text in the snapshot: an empty report gives false, any text gives true.
    // The mapping keeps no memory, so showing a report once depends on the text being taken out of
    // the status afterwards.
    failed.errorReport = "report";
    EXPECT_TRUE(MapStatus(failed, {}, kApp).showErrorReport);
    EXPECT_FALSE(MapStatus(Status(UPDATE_COMPLETED, -1), {}, kApp).probeReachability);
}

// Check update pressed: what is published is still the old run's, whose
// Play or Check update must not come back (the new run may start patching
// packs under a game started now).
TEST(StatusView, RestartKeepsBothButtonsOffAndLeavesTheCancelFlag) {
    for (int state : {UPDATE_FAILED, UPDATE_COMPLETED}) {
        // The last argument marks a restart in progress. Without it, a completed state with both
        // buttons off would answer kEnable for each, and a failed one would enable Check update
        // and set the cancel flag.
        StatusView view = MapStatus(Status(state, -1), {false, false}, kApp, true);
        EXPECT_EQ(view.play, ButtonChange::kKeep) << state;
        EXPECT_EQ(view.check, ButtonChange::kKeep) << state;
        EXPECT_FALSE(view.setCancel) << state;
        // Buttons that are still on are switched off, even for the completed state, which would
        // otherwise leave them on.
        view = MapStatus(Status(state, -1), {true, true}, kApp, true);
        EXPECT_EQ(view.play, ButtonChange::kDisable) << state;
        EXPECT_EQ(view.check, ButtonChange::kDisable) << state;
    }
}

// Covers a text over the limit, one exactly at it, which stays whole, and an empty one.
TEST(TrayTip, KeepsTheFirst127Characters) {
    EXPECT_EQ(TrayTip(std::string(200, 'x')), std::string(127, 'x'));
    EXPECT_EQ(TrayTip(std::string(127, 'x')), std::string(127, 'x'));
    EXPECT_EQ(TrayTip(""), "");
    // Characters, not bytes: a two-byte letter is never cut in half.
    std::string cyrillic;
    // Each turn adds one letter of two UTF-8 bytes, so the string has 130 characters in 260 bytes.
    // The tip must keep 127 letters, which is 254 bytes; a cut at 127 bytes would split the 64th
    // letter.
    for (int i = 0; i < 130; ++i) cyrillic += "\xd0\x96";
    EXPECT_EQ(TrayTip(cyrillic), cyrillic.substr(0, 2 * 127));
    // The limit also holds for tips made by MapStatus: the prefix of 18 characters and 300 more
    // would make 318.
    EXPECT_EQ(MapStatus(Status(DOWNLOAD_DIRECTX, 1, std::string(300, 's')), {}, kApp).trayTip.size(), 127u);
}

// The current URL is looked up in the list by exact comparison, and the result is empty when no
// line can be shown. Where two items share a URL, the first one gives the name, so Charlie wins
// over Second charlie.
TEST(ServerLine, NamesTheFirstNamedItemOfTheCurrentUrl) {
    const SettingList urls = {
        {"http://a/", {}},  // no name
        {"http://b/", {{"name", "Bravo"}}},
        {"http://c/", {{"name", "Charlie"}}},
        {"http://c/", {{"name", "Second charlie"}}},
    };
    struct Case {
        // When true, the line starts with an asterisk.
        bool report;
        const char* current;
        std::optional<std::string> line;
    };
    const Case cases[] = {
        {false, "http://b/", "Server: Bravo"},   {true, "http://b/", "*Server: Bravo"},
        {false, "http://c/", "Server: Charlie"}, {false, "http://a/", std::nullopt},  // the item has no name
        {false, "http://B/", std::nullopt},                                           // compared exactly
        {false, "http://d/", std::nullopt},                                           // not in the list
    };
    for (const Case& c : cases) EXPECT_EQ(ServerLineText(c.report, "Server", urls, c.current), c.line) << c.current;
    EXPECT_EQ(ServerLineText(false, "Server", {}, "http://b/"), std::nullopt);
}

// The left edge is 635 minus the width, so a width of 100 starts at 535. A width of 900 would give
// -265 and is held at 0, which lets the line run past 635 rather than lose its beginning.
TEST(ServerLine, EndsAt635AndStartsAtZeroWhenWider) {
    EXPECT_EQ(ServerLineLeft(100), 535);
    EXPECT_EQ(ServerLineLeft(635), 0);
    EXPECT_EQ(ServerLineLeft(900), 0);
}

}  // namespace
}  // namespace launcher
