#pragma once
// The signed news files of one update server, as the engine asks for them:
// fetched and checked against the server's signed release by the core, with
// the keys and format the launcher trusts. Called off the window's thread.

#include <QString>
#include <functional>

#include "app/window/news/NewsBrowser.h"
#include "core/release/ReleaseTrust.h"

namespace launcher {

std::function<NewsFile(const QString& path)> SignedNewsFiles(const QString& serverUrl,
                                                             const ReleaseIdentity& identity);

}  // namespace launcher
