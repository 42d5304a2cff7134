#pragma once
// What the main window shows for a published status, as a pure mapping free
// of widgets: the status text and bar, the button rules, the tray tip, the
// server line. The window applies it; the tests check every row of it
// without a display.

#include <optional>
#include <string>

#include "core/settings/SettingList.h"
#include "core/status/UpdateStatus.h"

namespace launcher {

enum class ButtonChange { kKeep, kEnable, kDisable };

struct ButtonStates {
    bool play = false;
    bool check = false;
};

struct StatusView {
    ButtonChange play = ButtonChange::kKeep;
    ButtonChange check = ButtonChange::kKeep;
    // False for a state outside 1..20: the text, the bar, the taskbar and the
    // tray tip keep what they showed.
    bool known = false;
    // Cancelled or restarting: the window closes and shows nothing more.
    bool closeWindow = false;
    std::string text;
    int barPosition = 0;   // 0..255
    int taskbarValue = 0;  // the bar value as published, not clamped
    std::string trayTip;
    bool setCancel = false;
    // The failed state's text depends on whether the internet answers.
    bool probeReachability = false;
    // A failure whose report has not been shown yet.
    bool showErrorReport = false;
};

// `restartPending`: Check update was pressed and the old run's state is
// still what is published; both buttons stay disabled and the cancel flag,
// which the new run would take for itself, is left alone.
StatusView MapStatus(const StatusSnapshot& status, ButtonStates buttons, const std::string& applicationName,
                     bool restartPending = false);

// The tray keeps 127 characters of a tip.
inline constexpr std::size_t kTrayTipCharacters = 127;
// The first kTrayTipCharacters characters (code points) of a UTF-8 text.
std::string TrayTip(const std::string& text);

// The server line right of the title strip: its text ends at this x, at this top.
inline constexpr int kServerLineRight = 635;
inline constexpr int kServerLineTop = 11;

// "*" when the download report is on, then `serverLabel` (the localised
// "Server"), ": " and the name of the first "UpdateUrls" item whose value is
// the current update URL exactly. Nothing when no named item has that value.
std::optional<std::string> ServerLineText(bool downloadReport, const std::string& serverLabel,
                                          const SettingList& updateUrls, const std::string& currentUpdateUrl);

// The left edge of a server line `textWidth` pixels wide: it ends at
// kServerLineRight, and a line wider than that starts at 0.
int ServerLineLeft(int textWidth);

}  // namespace launcher
