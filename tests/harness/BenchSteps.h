#pragma once
// What the benchmarks do alike: a step that must work or end the benchmark,
// a launcher run timed without its fixed pauses, files compared and found,
// and the main around them.

#include <filesystem>
#include <functional>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "harness/ToolProcess.h"

namespace launcher::testing {

// Thrown so that a benchmark's servers and folders are cleaned up on the way out.
struct BenchFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] void FailBench(const std::string& what, const std::string& output = {});

// `program` run to its end (within an hour); a failure ends the benchmark.
ToolResult RunStep(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                   const std::string& what);

// A launcher run with --timings on 127.0.0.1.
struct TimedLauncherRun {
    double seconds = 0;        // the process from start to exit, less its fixed pauses
    double workerSeconds = 0;  // the worker's stages, from its timing lines, less the pauses among them
    long peakRssKiB = 0;
    std::string stages;  // its timing lines, indented
};

// The fixed pauses are the 300 ms before the worker starts and the stage
// named "pause before extracting".
TimedLauncherRun RunTimedLauncher(const std::filesystem::path& launcher, const std::filesystem::path& install,
                                  const std::string& serverUrl, const std::vector<std::string>& more = {});

// Ends the benchmark unless the two files hold the same bytes.
void ExpectSameFile(const std::filesystem::path& got, const std::filesystem::path& expected, const std::string& what);
// The one file of `folder` whose name matches; ends the benchmark when none does.
std::filesystem::path OnlyFileMatching(const std::filesystem::path& folder, const std::regex& name);

double MedianOf(std::vector<double> values);

// A benchmark's main: `options` reads the command line and names the folder
// to keep (empty: a new one in the temporary folder, deleted afterwards),
// `run` works in the folder. A failure is printed after `name`; the exit code.
int RunBenchmark(const char* name, const std::function<std::filesystem::path()>& options,
                 const std::function<void(const std::filesystem::path& folder)>& run);

}  // namespace launcher::testing
