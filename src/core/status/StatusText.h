#pragma once
// The status line that the front ends show for a published state: the
// localised text of the state's key with its progress, size text and rate.

#include <cstdint>
#include <optional>
#include <string>

namespace launcher {

struct StatusLine {
    std::string text;
    bool trayTipIsText = false;  // the tray tip shows the status text too
};

struct StatusInputs {
    int state = 0;
    int progress = 0;
    std::string sizeText;
    std::uint64_t downloadRate = 0;  // bytes per second
    bool internetReachable = false;  // for UPDATE_FAILED: the probe's verdict
};

// nullopt for states that show no text (idle, cancelled, restarting).
std::optional<StatusLine> BuildStatusLine(const StatusInputs& inputs);

}  // namespace launcher
