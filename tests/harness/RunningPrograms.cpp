/*
 * Finds running processes by scanning /proc, and waits for them to be gone. Both lookups share the
 * scan in ProcessesWhere and differ in what they compare: the exe link for a native program, the
 * first word of cmdline for one under Wine. The two waiting functions hand their lookup to
 * WaitUntilNoneFound, which scans again until nothing is found or the limit has passed.
 */
#include "harness/RunningPrograms.h"

#include <algorithm>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "platform/Processes.h"

namespace launcher::testing {

namespace fs = std::filesystem;

namespace {

// The processes for which `matches(folder of /proc/PID)` holds.
template <typename Match>
std::vector<pid_t> ProcessesWhere(Match matches) {
    std::error_code ec;
    std::vector<pid_t> found;
    for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // /proc also holds entries such as "self" and "meminfo". Process folders have all-digit
        // names, and the check keeps std::stol from getting text it would throw on.
        if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            continue;
        }
        if (matches(it->path())) found.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return found;
}

template <typename Find>
bool WaitUntilNoneFound(Find find, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // The scan comes before the deadline check, so even a limit of zero looks once. It is
        // repeated after each wait, so a process that appeared meanwhile counts too.
        const std::vector<pid_t> running = find();
        if (running.empty()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        platform::ProcessHandle(running.front()).Wait(std::chrono::milliseconds(100));
    }
}

// "Z:\tmp\a\b.exe" -> "/tmp/a/b.exe"; empty for any other drive. A
// program Wine was given by its Unix path keeps that name.
std::string UnixPathOfWineName(std::string name) {
    if (name.starts_with('/')) return name;
    if (name.size() < 3 || (name[0] != 'Z' && name[0] != 'z') || name[1] != ':' || name[2] != '\\') return {};
    // Drops "Z:" but keeps the backslash after it, which becomes the leading "/".
    name.erase(0, 2);
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

}  // namespace

std::vector<pid_t> ProcessesRunning(const fs::path& program) {
    constexpr std::string_view kDeleted = " (deleted)";
    std::error_code ec;
    const fs::path wanted = fs::weakly_canonical(program, ec);
    return ProcessesWhere([&](const fs::path& process) {
        std::error_code linkError;
        std::string target = fs::read_symlink(process / "exe", linkError).string();
        // The link cannot be read for a process that has just ended or that we may not inspect;
        // such a process is no match.
        if (linkError) return false;
        // Linux adds this suffix to the link once the file is unlinked.
        if (target.ends_with(kDeleted)) target.resize(target.size() - kDeleted.size());
        return fs::path(target) == wanted;
    });
}

bool WaitUntilNoneRuns(const fs::path& program, std::chrono::milliseconds limit) {
    return WaitUntilNoneFound([&] { return ProcessesRunning(program); }, limit);
}

std::vector<pid_t> WindowsProgramsRunningFrom(const fs::path& folder) {
    std::error_code ec;
    // The closing slash keeps "/tmp/ab/x.exe" from matching the folder "/tmp/a".
    const std::string wanted = fs::weakly_canonical(folder, ec).string() + "/";
    return ProcessesWhere([&](const fs::path& process) {
        std::ifstream in(process / "cmdline", std::ios::binary);
        std::string first;
        // Arguments in cmdline are separated by NUL bytes, so this reads argv[0]. An empty
        // cmdline, as kernel threads have, leaves it empty and gives no match.
        std::getline(in, first, '\0');
        const std::string path = UnixPathOfWineName(first);
        return !path.empty() && path.starts_with(wanted);
    });
}

bool WaitUntilNoWindowsProgramRunsFrom(const fs::path& folder, std::chrono::milliseconds limit) {
    return WaitUntilNoneFound([&] { return WindowsProgramsRunningFrom(folder); }, limit);
}

}  // namespace launcher::testing
