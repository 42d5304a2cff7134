#pragma once
// Telling which program a process runs, so that a process id handed over by
// another process can be trusted only as far as the program behind it.

#include <sys/types.h>

#include <filesystem>

#include "platform/Processes.h"

namespace launcher::platform {

// A handle to the running process `pid` when its executable is the file
// `program`: that very file, or a file that stood at the same path when the
// process started and has been deleted or replaced since (an older build
// of the same program). An invalid handle for any other process, for a
// process we may not inspect, for one that has ended and for the calling
// process itself.
ProcessHandle OpenProcessRunning(pid_t pid, const std::filesystem::path& program);

}  // namespace launcher::platform
