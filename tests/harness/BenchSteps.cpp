/*
 * Runs the benchmarks' external tools so that one failed step ends the whole benchmark. A non-zero
 * exit, an unequal file or a missing one throws BenchFailure, which unwinds to RunBenchmark, where
 * it is printed and becomes exit code 1. A timed launcher run goes through the same step and takes
 * its figures from two sources: a clock around the process and the timing lines in its output.
 */
#include "harness/BenchSteps.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <sstream>

#include "harness/LoopbackRun.h"

namespace launcher::testing {
namespace fs = std::filesystem;

namespace {

// In seconds, and taken off the wall-clock figure only; workerSeconds is built from the timing
// lines and does not subtract it.
constexpr double kPauseBeforeWorker = 0.3;
constexpr std::chrono::seconds kLongestStep = std::chrono::hours(1);

}  // namespace

void FailBench(const std::string& what, const std::string& output) { throw BenchFailure(what + "\n" + output); }

ToolResult RunStep(const fs::path& program, const std::vector<std::string>& arguments, const std::string& what) {
    ToolResult result = RunTool(program, arguments, kLongestStep);
    if (result.exitCode != 0) FailBench(what + " failed (exit " + std::to_string(result.exitCode) + ")", result.output);
    return result;
}

TimedLauncherRun RunTimedLauncher(const fs::path& launcher, const fs::path& install, const std::string& serverUrl,
                                  const std::vector<std::string>& more) {
    std::vector<std::string> arguments = HeadlessLoopbackArguments(serverUrl, install);
    arguments.push_back("--timings");
    arguments.insert(arguments.end(), more.begin(), more.end());
    const auto start = std::chrono::steady_clock::now();
    const ToolResult result = RunStep(launcher, arguments, "the launcher");
    TimedLauncherRun run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() - kPauseBeforeWorker;
    run.peakRssKiB = result.peakRssKiB;
    const std::regex timing("timing: (.+) at ([0-9]+) ms took ([0-9]+) ms");
    std::istringstream lines(result.output);
    std::string line;
    std::smatch match;
    double end = 0, paused = 0;
    while (std::getline(lines, line)) {
        if (!std::regex_search(line, match, timing)) continue;
        run.stages += "      " + match.str(0) + "\n";
        const double startMs = std::stod(match[2]), tookMs = std::stod(match[3]);
        // The latest end counts, not the sum, so overlapping stages are not added twice: 0 ms +
        // 400 ms and 300 ms + 500 ms give 0.8 s.
        end = std::max(end, (startMs + tookMs) / 1000);
        if (match[1] == "pause before extracting") paused += tookMs / 1000;
    }
    // Without this check a run that printed no timings would pass as a worker time of 0.
    if (run.stages.empty()) FailBench("the launcher wrote no timing lines", result.output);
    // With 12.0 s on the clock, 0.3 s is already off; a 1.5 s pause among the stages leaves 10.2
    // s.
    run.seconds -= paused;
    run.workerSeconds = end - paused;
    return run;
}

void ExpectSameFile(const fs::path& got, const fs::path& expected, const std::string& what) {
    // cmp exits with 1 on a difference and 2 on trouble such as a missing file, so either ends the
    // benchmark.
    if (RunTool("/usr/bin/cmp", {"--silent", got.string(), expected.string()}, std::chrono::minutes(5)).exitCode != 0)
        FailBench(what + " is not the expected file");
}

fs::path OnlyFileMatching(const fs::path& folder, const std::regex& name) {
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (std::regex_match(entry.path().filename().string(), name)) return entry.path();
    }
    FailBench("no file in " + folder.string() + " matches");
}

// Needs at least one value. With an even count it gives the upper of the two middle ones: 1, 2, 3,
// 4 yields 3.
double MedianOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

int RunBenchmark(const char* name, const std::function<fs::path()>& options,
                 const std::function<void(const fs::path& folder)>& run) {
    KeepChildrenOffProxies();
    fs::path folder, kept;
    int exitCode = 0;
    try {
        kept = options();
        folder = kept.empty()
                     ? fs::temp_directory_path() / (std::string(name) + "-" + std::to_string(std::random_device()()))
                     : kept;
        fs::create_directories(folder);
        run(folder);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", name, error.what());
        exitCode = 1;
    }
    // By now whatever `run` held is destroyed, also after a failure. If `options` threw, `folder`
    // is still empty and nothing is removed.
    if (kept.empty() && !folder.empty()) fs::remove_all(folder);
    return exitCode;
}

}  // namespace launcher::testing
