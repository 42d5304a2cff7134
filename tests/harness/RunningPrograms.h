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

// Windows programs under Wine that run a file below `folder`: Wine names
// them by the path they were started with, often a Windows one
// ("Z:\tmp\...\launcher.exe"), in place of the loader that really runs.
std::vector<pid_t> WindowsProgramsRunningFrom(const std::filesystem::path& folder);

// Waits up to `limit` until no Windows program runs from `folder`.
bool WaitUntilNoWindowsProgramRunsFrom(const std::filesystem::path& folder, std::chrono::milliseconds limit);

}  // namespace launcher::testing
