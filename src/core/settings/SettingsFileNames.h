#pragma once
// Names of the settings files in the program folder and the pack folder.

namespace launcher {

inline constexpr const char* kServerSettingsFileName = "Settings.xml";
inline constexpr const char* kDownloadSuffix = ".new";
inline constexpr const char* kUserSettingsFileName = "SettingsUser.xml";

}  // namespace launcher
