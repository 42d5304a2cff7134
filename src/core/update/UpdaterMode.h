#pragma once
#include <filesystem>

#include "core/settings/LauncherSettings.h"

namespace launcher {

// The launcher started with the update command: waits for the old launcher to
// end (terminating it after 10 s), puts a copy of this executable in its place
// and starts it. False when it stopped on an error (already shown).
bool RunUpdaterMode(const LauncherSettings& settings);

// Where a file is downloaded or copied before it is renamed over `destination`.
std::filesystem::path PartialDownloadName(const std::filesystem::path& destination);

}  // namespace launcher
