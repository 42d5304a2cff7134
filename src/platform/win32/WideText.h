#pragma once
// UTF-8, the launcher's text, to and from UTF-16, the text of the Windows API.

#include <string>
#include <string_view>

namespace launcher::platform {

std::wstring Widen(std::string_view text);
std::string Narrow(std::wstring_view text);

}  // namespace launcher::platform
