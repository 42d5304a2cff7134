#pragma once
// The server's "Settings.xml" arrives over plain http and names the folders
// and files the launcher writes, runs and deletes. After loading, every value
// that breaks a rule goes back to its built-in value (a pack name is left
// out), so no setting can point a write at another file: folders stay inside
// the program folder and apart from one another, names stay plain and apart
// from the launcher's own files, and the built-in values always pass.

#include <string>
#include <string_view>
#include <vector>

#include "core/settings/LauncherSettings.h"

namespace launcher {

// Checks and repairs `values`; returns one line per value put back or pack
// left out, saying which key and why, for the log. `runningExecutableName` is
// the file name of the running program, which the updater file must not be.
std::vector<std::string> CheckServerSettings(LauncherSettings& values, std::string_view runningExecutableName);

}  // namespace launcher
