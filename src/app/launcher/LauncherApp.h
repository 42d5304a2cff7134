#pragma once
#include <string>
#include <vector>

#include "app/launcher/FrontEnd.h"
#include "core/release/ReleaseTrust.h"

namespace launcher {

// The launcher's start-up sequence and its run to the end; returns the
// process exit code. `arguments` excludes the program name. `window` is empty
// in a launcher built without one: it then always runs on the terminal.
// `release`: the keys and release format this build trusts and reads.
int RunLauncherApp(const std::vector<std::string>& arguments, const WindowSupport& window = {},
                   const ReleaseIdentity& release = BuiltInReleaseIdentity());

}  // namespace launcher
