#pragma once
#include <string>

namespace launcher::testing {

// ASCII text as the update server sends its answers: UTF-16 little-endian.
std::string Utf16(const std::string& ascii);

}  // namespace launcher::testing
