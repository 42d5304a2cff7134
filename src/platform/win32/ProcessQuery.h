#pragma once
// What Windows tells about another process: the program it runs and whether
// it runs as the calling user.

#include <sys/types.h>

#include <filesystem>
#include <optional>

namespace launcher::platform {

// The full path of the program the process started from; nullopt for one
// that has ended or that we may not inspect.
std::optional<std::filesystem::path> ProgramPathOf(pid_t pid);
// Whether the process runs under the calling process's own user account.
bool RunsAsCurrentUser(pid_t pid);

}  // namespace launcher::platform
