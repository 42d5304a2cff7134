/*
 * Turns one status snapshot and the buttons' current states into the changes a window has to make.
 * MapStatus decides the buttons first, then leaves early for unknown and closing states, so text,
 * bar and tip are filled in only for the rest. TrayTip also serves MapStatus, while ServerLineText
 * and ServerLineLeft work apart from the status. Nothing is remembered between calls.
 */
#include "app/window/StatusView.h"

#include <algorithm>

#include "core/status/StatusText.h"
#include "core/trace/CallTrace.h"

namespace launcher {
namespace {

constexpr int kFirstKnownState = LAUNCHER_CHECKING;
constexpr int kLastKnownState = INSTALL_DIRECTX;

// Reports only differences from `buttons`; a button already right stays kKeep. UPDATE_FAILED with
// both enabled disables Play and keeps Check update.
void ApplyButtonRules(StatusView& view, int state, ButtonStates buttons, bool restartPending) {
    if (restartPending) {
        // The state is the old run's: neither its Play nor its Check update holds.
        if (buttons.play) view.play = ButtonChange::kDisable;
        if (buttons.check) view.check = ButtonChange::kDisable;
        return;
    }
    // Play only when everything is in place; Check update also after a failure.
    if (buttons.check && state != UPDATE_COMPLETED && state != UPDATE_FAILED) view.check = ButtonChange::kDisable;
    if (buttons.play && state != UPDATE_COMPLETED) view.play = ButtonChange::kDisable;
    if (state == UPDATE_COMPLETED) {
        if (!buttons.play) view.play = ButtonChange::kEnable;
        if (!buttons.check) view.check = ButtonChange::kEnable;
    } else if (state == UPDATE_FAILED && !buttons.check) {
        view.check = ButtonChange::kEnable;
    }
}

}  // namespace

StatusView MapStatus(const StatusSnapshot& status, ButtonStates buttons, const std::string& applicationName,
                     bool restartPending) {
    TRACE_FUNCTION();
    StatusView view;
    const int state = status.state;
    ApplyButtonRules(view, state, buttons, restartPending);
    view.known = state >= kFirstKnownState && state <= kLastKnownState;
    // The button changes go out with this return: an unknown state still disables whichever button
    // is enabled.
    if (!view.known) return view;
    if (state == UPDATE_CANCELED || state == LAUNCHER_RESTARTING) {
        view.closeWindow = true;
        return view;
    }

    StatusInputs inputs{state, status.progress, status.sizeText, status.downloadRate,
                        status.reachability == Reachability::kReachable};
    std::optional<StatusLine> line = BuildStatusLine(inputs);
    view.text = line ? line->text : std::string();
    view.barPosition = std::clamp(status.bar, 0, 255);
    view.taskbarValue = status.bar;
    // Without a line, or with one not meant for the tray, the tip falls back to the application
    // name.
    view.trayTip = TrayTip(line && line->trayTipIsText ? line->text : applicationName);
    if (state == UPDATE_FAILED) {
        view.probeReachability = true;
        view.setCancel = !restartPending;
        view.showErrorReport = !status.errorReport.empty();
    }
    return view;
}

std::string TrayTip(const std::string& text) {
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A character starts at every byte that is not a UTF-8 continuation byte.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && characters++ == kTrayTipCharacters) {
            // Reached at the first byte of character 128, with 127 counted, so no character is
            // split; a text of exactly 127 is returned whole.
            return text.substr(0, i);
        }
    }
    return text;
}

std::optional<std::string> ServerLineText(bool downloadReport, const std::string& serverLabel,
                                          const SettingList& updateUrls, const std::string& currentUpdateUrl) {
    for (const SettingItem& item : updateUrls) {
        auto name = item.attributes.find("name");
        if (name == item.attributes.end() || item.value != currentUpdateUrl) continue;
        return std::string(downloadReport ? "*" : "") + serverLabel + ": " + name->second;
    }
    return std::nullopt;
}

// A text 100 pixels wide starts at 535; one of 700 would start at -65, so it starts at 0 and runs
// past the right limit.
int ServerLineLeft(int textWidth) { return std::max(0, kServerLineRight - textWidth); }

}  // namespace launcher
