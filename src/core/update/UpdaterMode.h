#pragma once
#include "core/settings/LauncherSettings.h"

namespace launcher {

// The launcher started with the update command: waits for the old launcher to
// end (terminating it after 10 s), puts a copy of this executable in its place
// and starts it. False when it stopped on an error (already shown).
bool RunUpdaterMode(const LauncherSettings& settings);

}  // namespace launcher
