#pragma once
#include <string>
#include <string_view>

namespace launcher {

// Returns the text with every invalid UTF-8 sequence replaced by U+FFFD, the
// way a decoder that never fails on bad input reads it.
std::string SanitizeUtf8(std::string_view bytes);

// UTF-16 little-endian bytes to UTF-8; an odd trailing byte is dropped and
// unpaired surrogates become U+FFFD.
std::string Utf16LeToUtf8(std::string_view bytes);

}  // namespace launcher
