/*
 * Gives the program's arguments as narrow strings, taken from the process's wide command line
 * instead of the parameters, and switches console output to UTF-8.
 */
#include "platform/ProgramArguments.h"

// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include "platform/win32/WideText.h"

namespace launcher::platform {

std::vector<std::string> ProgramArguments(int, char**) {
    ::SetConsoleOutputCP(CP_UTF8);
    std::vector<std::string> arguments;
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    // A failed parse looks the same to the caller as no arguments.
    if (wide == nullptr) return arguments;
    // Starts at 1 to leave out the program's own name.
    for (int i = 1; i < count; ++i) arguments.push_back(Narrow(wide[i]));
    ::LocalFree(wide);
    return arguments;
}

}  // namespace launcher::platform
