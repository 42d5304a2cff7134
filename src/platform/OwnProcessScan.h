#pragma once
// What each backend tells the search for the player's own processes
// (OwnProcesses.cpp).

#include <sys/types.h>

#include <string_view>
#include <vector>

#include "platform/OwnProcesses.h"

namespace launcher::platform {

// Every process id there is, in ascending order.
std::vector<pid_t> ProcessIds();
// Whether `pid`, never the calling process, belongs to the calling user and
// runs a program named `fileName` by SameProgramName.
bool OwnProcessNamed(pid_t pid, std::string_view fileName);

}  // namespace launcher::platform
