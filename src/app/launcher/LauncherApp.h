#pragma once
#include <string>
#include <vector>

#include "app/launcher/FrontEnd.h"

namespace launcher {

// The launcher's start-up sequence and its run to the end; returns the
// process exit code. `arguments` excludes the program name. `window` is empty
// in a launcher built without one: it then always runs on the terminal.
int RunLauncherApp(const std::vector<std::string>& arguments, const WindowSupport& window = {});

}  // namespace launcher
