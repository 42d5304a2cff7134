/*
 * Starts child processes and holds handles to running ones, for waiting on them and ending them.
 * StartProcess builds the command line and environment block that CreateProcessW expects and
 * returns a ProcessHandle marked as a child, while the constructor that takes just an id opens a
 * process that already exists. An exit code is recorded for children alone, at the first wait that
 * sees the end; later waits and Terminate then answer from that record.
 */
#include "platform/Processes.h"

#include <windows.h>

#include <algorithm>
#include <cwctype>
#include <string_view>
#include <utility>

#include "platform/win32/WideText.h"

namespace launcher::platform {
namespace fs = std::filesystem;
namespace {

// A process handle is NULL on failure, not INVALID_HANDLE_VALUE.
NativeFile Owned(HANDLE handle) { return handle != nullptr ? handle : kNoFile; }

// One argument as the C runtime's parser (CommandLineToArgvW) reads it back:
// quotes around, a quote escaped, backslashes doubled only before a quote.
std::wstring Quoted(std::wstring_view argument) {
    // An empty argument must still get its quotes, or it would vanish from the command line.
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) {
        return std::wstring(argument);
    }
    std::wstring out = L"\"";
    for (auto it = argument.begin();; ++it) {
        std::size_t backslashes = 0;
        while (it != argument.end() && *it == L'\\') {
            ++it;
            ++backslashes;
        }
        if (it == argument.end()) {
            out.append(backslashes * 2, L'\\');
            break;
        }
        out.append(*it == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        out.push_back(*it);
    }
    out.push_back(L'"');
    return out;
}

// The program path gets plain quotes without escaping: the parser reads the first item up to the
// next quote and takes its backslashes literally.
std::wstring CommandLine(const fs::path& program, const std::vector<std::string>& arguments) {
    std::wstring line = L"\"" + program.native() + L"\"";
    for (const std::string& argument : arguments) line += L" " + Quoted(Widen(argument));
    return line;
}

// Windows compares variable names without regard to case.
bool SameVariableName(std::wstring_view a, std::wstring_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
               return std::towupper(x) == std::towupper(y);
           });
}

class EnvironmentStrings {
public:
    EnvironmentStrings() : block_(::GetEnvironmentStringsW()) {}
    ~EnvironmentStrings() {
        if (block_ != nullptr) ::FreeEnvironmentStringsW(block_);
    }
    EnvironmentStrings(const EnvironmentStrings&) = delete;
    EnvironmentStrings& operator=(const EnvironmentStrings&) = delete;
    const wchar_t* get() const { return block_; }

private:
    wchar_t* block_;
};

// Ours, without every variable that `changes` names, then the variables it
// sets, as the NUL-separated block CreateProcessW takes.
std::wstring ChangedEnvironment(const EnvironmentChanges& changes) {
    std::vector<std::wstring> names;
    for (const EnvironmentChange& change : changes) names.push_back(Widen(change.name));
    std::wstring block;
    EnvironmentStrings ours;
    // Entries lie back to back, each ended by a NUL, and an empty entry ends the block.
    for (const wchar_t* entry = ours.get(); entry != nullptr && *entry != L'\0'; entry += wcslen(entry) + 1) {
        const std::wstring_view text(entry);
        // Entries of the drives' current folders start with '='.
        const std::wstring_view name = text.substr(0, text.find(L'=', 1));
        // A variable named by a change is dropped whether it is to be set or removed, so a new
        // value never stands beside the old one.
        if (std::none_of(names.begin(), names.end(),
                         [name](const std::wstring& n) { return SameVariableName(n, name); })) {
            block.append(text).push_back(L'\0');
        }
    }
    for (const EnvironmentChange& change : changes) {
        // A change without a value only removes the variable.
        if (change.value) block.append(Widen(change.name + "=" + *change.value)).push_back(L'\0');
    }
    block.push_back(L'\0');
    return block;
}

// An '=' in the name would move the point where the value begins, and a NUL in either part would
// end the entry early and start another.
bool IsValidChange(const EnvironmentChange& change) {
    const std::string& name = change.name;
    return !name.empty() && name.find('=') == std::string::npos && name.find('\0') == std::string::npos &&
           (!change.value || change.value->find('\0') == std::string::npos);
}

// A process may end with the very code that STILL_ACTIVE stands for, so the code alone proves
// nothing; the wait of zero length settles it.
bool StillRunning(HANDLE process) {
    DWORD code = 0;
    return ::GetExitCodeProcess(process, &code) && code == STILL_ACTIVE &&
           ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
}

}  // namespace

ProcessHandle::ProcessHandle(pid_t pid) {
    if (pid <= 0) return;
    // SYNCHRONIZE is for the waits, PROCESS_TERMINATE for Terminate and the query right for the
    // exit code. If one of them is refused, the open fails as a whole.
    HANDLE process = ::OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE,
                                   static_cast<DWORD>(pid));
    if (process == nullptr) return;
    // An ended process can still be opened while someone holds a handle to it, so opening it does
    // not show that it runs.
    if (!StillRunning(process)) {
        ::CloseHandle(process);
        return;
    }
    pid_ = pid;
    pidfd_ = process;
}

// Takes over the handle, which Close later releases. Setting child_ is what makes PollUntilExit
// record the exit code.
ProcessHandle::ProcessHandle(pid_t child, NativeFile pidfd) : pid_(child), pidfd_(pidfd), child_(true) {}

ProcessHandle::~ProcessHandle() { Close(); }

// Windows keeps no zombies: closing the handle is all.
void ProcessHandle::Close() noexcept {
    if (pidfd_ != kNoFile) ::CloseHandle(pidfd_);
    pidfd_ = kNoFile;
    pid_ = -1;
    child_ = false;
    reaped_ = false;
}

// The child counts as reaped even if its code cannot be read; exitCode_ then keeps the value it
// had.
void ProcessHandle::ReapChild() {
    DWORD code = 0;
    if (::GetExitCodeProcess(pidfd_, &code)) exitCode_ = static_cast<int>(code);
    reaped_ = true;
}

ProcessHandle::WaitResult ProcessHandle::PollUntilExit(int timeoutMs) {
    if (!valid()) return WaitResult::kFailed;
    if (child_ && reaped_) return WaitResult::kExited;
    // A negative timeout waits without limit, and 0 only looks at the present state.
    const DWORD wait = timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs);
    switch (::WaitForSingleObject(pidfd_, wait)) {
    case WAIT_OBJECT_0:
        if (child_) ReapChild();
        return WaitResult::kExited;
    case WAIT_TIMEOUT: return WaitResult::kTimedOut;
    default: return WaitResult::kFailed;
    }
}

bool ProcessHandle::Terminate() {
    if (!valid()) return false;
    if (child_ && reaped_) return true;
    // TerminateProcess fails on a process that has already ended, so the wait turns that case into
    // success. True does not mean the process is gone yet, since termination finishes on its own
    // time; wait for the exit if that matters.
    return ::TerminateProcess(pidfd_, 1) || ::WaitForSingleObject(pidfd_, 0) == WAIT_OBJECT_0;
}

ProcessHandle StartProcess(const fs::path& program, const std::vector<std::string>& arguments,
                           const fs::path& workingFolder, const EnvironmentChanges& environment) {
    std::error_code ec;
    // Absolute: a relative program must not be looked up in the new working folder.
    const fs::path programPath = fs::absolute(program, ec);
    if (ec || program.empty()) return {};
    // Checked before anything is built: one bad change refuses the whole start rather than being
    // skipped.
    if (!std::all_of(environment.begin(), environment.end(), IsValidChange)) return {};

    // Kept in a string of its own because CreateProcessW may write into the command line it is
    // given.
    std::wstring commandLine = CommandLine(programPath, arguments);
    std::wstring environmentBlock = ChangedEnvironment(environment);
    // Only the standard handles are passed on: every handle of ours is made
    // without inheritance.
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // This flag makes the three handles below count, and it requires handle inheritance to be TRUE
    // in the CreateProcessW call.
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION started{};
    // The program is named, never searched for; no shell reads the line.
    if (!::CreateProcessW(programPath.c_str(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                          environmentBlock.data(), workingFolder.empty() ? nullptr : workingFolder.c_str(), &startup,
                          &started)) {
        return {};
    }
    ::CloseHandle(started.hThread);
    // The returned object owns the process handle, so the id cannot be reused for another process
    // while it is held.
    return ProcessHandle(static_cast<pid_t>(started.dwProcessId), Owned(started.hProcess));
}

pid_t CurrentProcessId() { return static_cast<pid_t>(::GetCurrentProcessId()); }

}  // namespace launcher::platform
