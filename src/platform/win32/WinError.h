#pragma once
// The calling thread's last Windows error as an error code; the common ones
// as their portable conditions, so callers compare with std::errc as on
// POSIX systems.

#include <system_error>

namespace launcher::platform {

std::error_code LastWindowsError();

}  // namespace launcher::platform
