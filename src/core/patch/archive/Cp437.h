#pragma once
#include <string>
#include <string_view>

namespace launcher {

// Entry names without the UTF-8 flag are in the DOS code page that the ZIP
// format names as its default; this turns them into UTF-8.
std::string Cp437ToUtf8(std::string_view bytes);

}  // namespace launcher
