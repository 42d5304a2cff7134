#pragma once
// Whether users other than the player may change a folder: write to it, or
// replace or add files in it. Whoever can do that to the launcher's own
// folder can plant a trusted key or a program the launcher then runs as the
// player.

#include <filesystem>
#include <string>

namespace launcher::platform {

// Empty when only the current user and the system's own accounts can change
// `folder`; else one line naming what lets others in.
//
// POSIX: the folder, or any folder above it up to /, is writable by its
// group or by others (for a folder above it, unless it has the sticky bit),
// or belongs to a user other than us and root; both the path as given and
// the one its links resolve to are checked. Windows: the folder's DACL lets
// an account other than us, SYSTEM, Administrators, TrustedInstaller and
// CREATOR OWNER write, add, delete children or change its permissions.
std::string WhyOtherUsersCanChange(const std::filesystem::path& folder);

}  // namespace launcher::platform
