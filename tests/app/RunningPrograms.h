#pragma once
// Finding the processes a test set going indirectly (an updater, the
// launcher it starts), by the file they run.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <vector>

namespace launcher::testing {

// Processes whose executable is `program`, also after the file was
// replaced or deleted.
std::vector<pid_t> ProcessesRunning(const std::filesystem::path& program);

// Waits up to `limit` until no process runs `program`; false when one still does.
bool WaitUntilNoneRuns(const std::filesystem::path& program, std::chrono::milliseconds limit);

}  // namespace launcher::testing
