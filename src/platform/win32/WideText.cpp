/*
 * Each conversion makes two calls: the first, given no buffer, returns the length needed, and the
 * second fills a string of exactly that size. If the first call fails, the result is an empty
 * string.
 */
#include "platform/win32/WideText.h"

#include <windows.h>

namespace launcher::platform {

std::wstring Widen(std::string_view text) {
    // A length of zero makes the Windows call fail, so empty text returns early.
    if (text.empty()) return {};
    const int size = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
    if (size > 0) ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

std::string Narrow(std::wstring_view text) {
    if (text.empty()) return {};
    const int size =
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0) {
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), size, nullptr,
                              nullptr);
    }
    return narrow;
}

}  // namespace launcher::platform
