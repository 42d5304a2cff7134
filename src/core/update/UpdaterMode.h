#pragma once
#include <filesystem>

#include "core/settings/LauncherSettings.h"
#include "core/status/UserQuestion.h"

namespace launcher {

// The old launcher names itself to the updater by process id. A file name
// alone would let the updater end any program of the player's that happens
// to share the launcher's name.
inline constexpr const char* kLauncherPidVariable = "OSTRAND_LAUNCHER_PID";

// The launcher started with the update command: when the old launcher that
// started it named itself by process id and still runs from the launcher
// file, waits for it to end (ending it after 10 s); no other process is ever
// waited for or ended. Then puts a copy of this executable in the launcher's
// place and starts it. False when it stopped on an error (already shown
// through `questions`).
bool RunUpdaterMode(const LauncherSettings& settings, QuestionSink& questions);

// Where a file is downloaded or copied before it is renamed over `destination`.
std::filesystem::path PartialDownloadName(const std::filesystem::path& destination);

}  // namespace launcher
