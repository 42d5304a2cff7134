#pragma once
// The server's settings file decides which server the launcher asks, which
// files it writes and which it runs, so it is taken only when the signed
// release of the server it came from lists it with the same digest.

#include <string>

#include "core/release/ReleaseTrust.h"
#include "core/settings/LauncherSettings.h"

namespace launcher {

// The downloader for load_settings: fetches and checks the release of
// `serverUrl`, then the file, bounded by its listed size. Any failure logs
// one line with the reason, deletes what was written and throws, which
// load_settings treats as a failed download. When the release was accepted
// and lists the file but the file could not be had as listed, `keptCopy`
// (the local Settings.xml) is delivered in its place if it is that file, and
// KeptSettingsOutdated is thrown if it is not.
SettingsDownloader VerifiedSettingsDownloader(std::string serverUrl, ReleaseTrust trust,
                                              std::filesystem::path keptCopy);

}  // namespace launcher
