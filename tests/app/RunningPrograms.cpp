/*
 * Finds processes by the executable behind their /proc entry, not by their name, and waits for
 * them to end. The wait repeats the scan each round, so it also notices copies started meanwhile.
 */
#include "RunningPrograms.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "platform/Processes.h"

namespace launcher::testing {

namespace fs = std::filesystem;

std::vector<pid_t> ProcessesRunning(const fs::path& program) {
    constexpr std::string_view kDeleted = " (deleted)";
    std::error_code ec;
    // The exe links hold resolved paths, so the wanted one is resolved too; the weak form also
    // accepts a program already deleted.
    const fs::path wanted = fs::weakly_canonical(program, ec);
    std::vector<pid_t> found;
    for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            continue;
        }
        std::error_code linkError;
        std::string target = fs::read_symlink(it->path() / "exe", linkError).string();
        // The process may have ended since the listing or belong to another user; it is skipped.
        if (linkError) continue;
        // Linux adds this suffix once the running file is unlinked.
        if (target.ends_with(kDeleted)) target.resize(target.size() - kDeleted.size());
        if (fs::path(target) == wanted) found.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return found;
}

bool WaitUntilNoneRuns(const fs::path& program, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const std::vector<pid_t> running = ProcessesRunning(program);
        if (running.empty()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        // Short waits on one process lead to a fresh scan, so the limit may be overrun slightly.
        platform::ProcessHandle(running.front()).Wait(std::chrono::milliseconds(100));
    }
}

}  // namespace launcher::testing
