// Started by the Windows platform tests. "sleep": waits until it is ended.
// Otherwise writes to the file named by its first argument its working
// folder, the value of PROBE_VALUE (or "-") and its further arguments as
// UTF-8, each ended by a NUL, and exits with the count of those arguments.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

std::string Utf8(const std::wstring& text) {
    const std::u8string bytes = std::filesystem::path(text).u8string();
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

int main() {
    int argc = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    if (argv == nullptr || argc < 2) return 255;
    if (std::wstring(argv[1]) == L"sleep") {
        ::Sleep(INFINITE);
        return 0;
    }
    std::ofstream out(std::filesystem::path(argv[1]), std::ios::binary);
    const wchar_t* value = _wgetenv(L"PROBE_VALUE");
    out << Utf8(std::filesystem::current_path().native()) << '\0' << (value ? Utf8(value) : "-") << '\0';
    for (int i = 2; i < argc; ++i) out << Utf8(argv[i]) << '\0';
    return out ? argc - 2 : 253;
}
