#pragma once
// The account this process runs as, for the checks that let only that
// account (and the system's own) reach what the launcher keeps private.

#include <vector>

namespace launcher::platform {

// The user SID of the process token, as its bytes (a PSID points at the
// first); empty when the token cannot be read.
std::vector<unsigned char> CurrentUserSid();

}  // namespace launcher::platform
