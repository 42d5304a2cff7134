#pragma once
// The update stages make file names from pack names: "<pack><SoExt>" in the
// pack folder; "<pack><TorrentExt>", "<pack><ZipExt>", "<pack><PatchedExt>"
// and "<pack>.<checksum><TorrentExt|ZipExt|PatchExt>" in the temporary folder,
// where they also delete every file "<pack>.*" they did not keep. A pack name
// from the server must reach none of the launcher's other files that way.

#include <string_view>

#include "core/settings/LauncherSettings.h"
#include "core/settings/SettingKeys.h"

namespace launcher {

// True when a name the update stages build from `pack` (or delete by it) is
// `fileName`, compared without case. `place` is where that file lives; every
// built name is compared whatever its folder, the deletion only in the
// temporary folder.
bool PackReachesFile(std::string_view pack, std::string_view fileName, SettingPlace place,
                     const LauncherSettings& values);

}  // namespace launcher
