#pragma once
#include <string>
#include <vector>

namespace launcher {

// The launcher's start-up sequence and its run to the end; returns the
// process exit code. `arguments` excludes the program name.
int RunLauncherApp(const std::vector<std::string>& arguments);

}  // namespace launcher
