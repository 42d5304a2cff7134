/*
 * Looks up a process by its id, for the path of its program and for whether its user is ours. Each
 * query opens its own handle with limited query rights, and a process that cannot be opened gives
 * no path or a plain false.
 */
#include "platform/win32/ProcessQuery.h"

#include <windows.h>

#include <vector>

namespace launcher::platform {
namespace {

// A process or token handle, closed on every path.
class Handle {
public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() {
        if (handle_ != nullptr) ::CloseHandle(handle_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }

private:
    HANDLE handle_;
};

// Returns the raw TOKEN_USER block, empty on failure. Its Sid pointer leads into the same buffer,
// so the vector must outlive any use of the SID.
std::vector<unsigned char> TokenUserOf(HANDLE process) {
    HANDLE rawToken = nullptr;
    if (!::OpenProcessToken(process, TOKEN_QUERY, &rawToken)) return {};
    Handle token(rawToken);
    // The first call has no buffer and only reports the size needed; the second fills the block.
    DWORD size = 0;
    ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> user(size);
    if (size == 0 || !::GetTokenInformation(token.get(), TokenUser, user.data(), size, &size)) return {};
    return user;
}

}  // namespace

std::optional<std::filesystem::path> ProgramPathOf(pid_t pid) {
    Handle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid)));
    if (!process) return std::nullopt;
    // Room for the longest path Windows supports. On success size becomes the length without the
    // terminator.
    std::vector<wchar_t> buffer(32768);
    DWORD size = static_cast<DWORD>(buffer.size());
    if (!::QueryFullProcessImageNameW(process.get(), 0, buffer.data(), &size)) return std::nullopt;
    return std::filesystem::path(std::wstring(buffer.data(), size));
}

bool RunsAsCurrentUser(pid_t pid) {
    Handle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid)));
    if (!process) return false;
    std::vector<unsigned char> theirs = TokenUserOf(process.get());
    std::vector<unsigned char> ours = TokenUserOf(::GetCurrentProcess());
    // A token that cannot be read counts as another user's.
    if (theirs.empty() || ours.empty()) return false;
    return ::EqualSid(reinterpret_cast<TOKEN_USER*>(theirs.data())->User.Sid,
                      reinterpret_cast<TOKEN_USER*>(ours.data())->User.Sid) != 0;
}

}  // namespace launcher::platform
