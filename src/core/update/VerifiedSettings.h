#pragma once
// The server's settings file decides which server the launcher asks, which
// files it writes and which it runs, so it is taken only when the signed
// release of the server it came from lists it with the same digest.

#include <string>

#include "core/net/SlowServers.h"
#include "core/release/ReleaseTrust.h"
#include "core/settings/LauncherSettings.h"

namespace launcher {

// The downloader for load_settings: fetches and checks the release of
// `serverUrl`, then the file, bounded by its listed size. Any failure logs
// one line with the reason, deletes what was written and throws, which
// load_settings treats as a failed download. When the release was accepted
// and lists the file but the file could not be had as listed, `keptCopy`
// (the local Settings.xml) is delivered in its place if it is that file, and
// KeptSettingsOutdated is thrown if it is not. A server that passes a
// request's limit is not waited on again by the same download, and goes on
// `slowServers` when given (which the start hands to its first update run).
SettingsDownloader VerifiedSettingsDownloader(std::string serverUrl, ReleaseTrust trust,
                                              std::filesystem::path keptCopy, SlowServers* slowServers = nullptr);

}  // namespace launcher
