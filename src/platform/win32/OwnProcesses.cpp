#include "platform/OwnProcessScan.h"

// clang-format off
#include <windows.h>
#include <tlhelp32.h>
// clang-format on

#include <algorithm>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/win32/ProcessQuery.h"

namespace launcher::platform {
namespace {

struct Snapshot {
    HANDLE handle = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    Snapshot() = default;
    Snapshot(const Snapshot&) = delete;
    Snapshot& operator=(const Snapshot&) = delete;
    ~Snapshot() {
        if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
    }
};

// The file name of the program `pid` runs; empty for one that has ended.
std::string ProgramNameOf(pid_t pid) {
    std::optional<std::filesystem::path> path = ProgramPathOf(pid);
    return path ? FileNameOf(*path) : std::string();
}

}  // namespace

bool OwnProcessNamed(pid_t pid, std::string_view fileName) {
    return pid != CurrentProcessId() && RunsAsCurrentUser(pid) && SameProgramName(ProgramNameOf(pid), fileName);
}

// Every process id, in order: the snapshot lists them in no promised order.
std::vector<pid_t> ProcessIds() {
    std::vector<pid_t> ids;
    Snapshot snapshot;
    if (snapshot.handle == INVALID_HANDLE_VALUE) return ids;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32FirstW(snapshot.handle, &entry); more;
         more = ::Process32NextW(snapshot.handle, &entry)) {
        if (entry.th32ProcessID != 0) ids.push_back(static_cast<pid_t>(entry.th32ProcessID));
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

}  // namespace launcher::platform
