#pragma once
// The player's own processes, found by the file name of the program they run:
// how the launcher tells that its game client is running. Processes of other
// users are never found, so nothing the launcher does can reach them.

#include <sys/types.h>

#include <optional>
#include <string_view>

#include "platform/Processes.h"

namespace launcher::platform {

// Whether two program file names are the same name: ASCII letters compared
// without regard to case, every other byte as it is, the whole name.
bool SameProgramName(std::string_view a, std::string_view b);

// The first process, in process-id order, that belongs to the calling user
// and runs a program whose file name (without folder) is `fileName` by
// SameProgramName. A program file replaced or deleted since the process
// started still counts under its name. Never the calling process itself.
std::optional<pid_t> FindOwnProcessByName(std::string_view fileName);

// The same process, opened: the handle is checked after it was opened, so it
// refers to the process that was found even if that one ends and its id is
// reused at once. Invalid when there is none.
ProcessHandle OpenOwnProcessByName(std::string_view fileName);

}  // namespace launcher::platform
