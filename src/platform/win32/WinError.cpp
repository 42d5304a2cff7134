/*
 * Turns the thread's last Windows error into an error code, folding related system values into one
 * portable condition. It has to run right after the failed call, before another API call replaces
 * the value.
 */
#include "platform/win32/WinError.h"

#include <windows.h>

namespace launcher::platform {

std::error_code LastWindowsError() {
    const DWORD code = ::GetLastError();
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return std::make_error_code(std::errc::no_such_file_or_directory);
    case ERROR_ACCESS_DENIED:
    // A file that another process holds open or locked looks the same to callers as missing
    // rights.
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return std::make_error_code(std::errc::permission_denied);
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return std::make_error_code(std::errc::file_exists);
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return std::make_error_code(std::errc::no_space_on_device);
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return std::make_error_code(std::errc::not_enough_memory);
    case ERROR_INVALID_PARAMETER: return std::make_error_code(std::errc::invalid_argument);
    case ERROR_DIRECTORY: return std::make_error_code(std::errc::not_a_directory);
    case ERROR_TOO_MANY_OPEN_FILES: return std::make_error_code(std::errc::too_many_files_open);
    // Other codes keep their Windows number, so the system category can still supply their
    // message.
    default: return {static_cast<int>(code), std::system_category()};
    }
}

}  // namespace launcher::platform
