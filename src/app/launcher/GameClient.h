#pragma once
// Starting the game client: directly (no shell), in its own folder, with the
// start-up argument it checks before it runs.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/settings/LauncherSettings.h"
#include "platform/Processes.h"

namespace launcher {

// The switch and the token the client expects, as two arguments. Fixed when
// the launcher is built, from the same values the game client is built with.
std::vector<std::string> ClientStartArguments();

// program folder + GameFolder + GameFilename; nullopt when the settings would
// put the client outside the installation.
std::optional<std::filesystem::path> GameClientPath(const LauncherSettings& settings);

// Starts the client and leaves it running; an invalid handle when it could
// not be started (a missing or unreadable file, no right to run it).
platform::ProcessHandle StartGameClient(const LauncherSettings& settings);

}  // namespace launcher
