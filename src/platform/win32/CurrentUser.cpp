/*
 * Asks the process token for its user and hands back a copy of that SID's bytes.
 */
#include "platform/win32/CurrentUser.h"

#include <windows.h>

#include "platform/UniqueFd.h"

namespace launcher::platform {

std::vector<unsigned char> CurrentUserSid() {
    HANDLE rawToken = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &rawToken)) return {};
    UniqueFd token(rawToken);
    DWORD size = 0;
    ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    // The call above has no buffer, so it only fills in the size needed.
    std::vector<unsigned char> user(size);
    if (size == 0 || !::GetTokenInformation(token.get(), TokenUser, user.data(), size, &size)) return {};
    PSID sid = reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
    if (!::IsValidSid(sid)) return {};
    const auto* bytes = static_cast<const unsigned char*>(sid);
    // `sid` points into `user`, which ends with this function.
    return {bytes, bytes + ::GetLengthSid(sid)};
}

}  // namespace launcher::platform
