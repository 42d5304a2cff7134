#pragma once
#include <string>
#include <vector>

#include "core/settings/LauncherSettings.h"

namespace launcher {

// The server's file names the folders and files the launcher writes and
// deletes. A value that would lead out of the installation (an absolute
// path, a ".." step, a separator inside a file name or an extension) is put
// back to its built-in default. Returns the keys that were put back.
std::vector<std::string> KeepPathSettingsInside(LauncherSettings& values);

}  // namespace launcher
