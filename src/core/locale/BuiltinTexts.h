#pragma once
#include <optional>
#include <string>

namespace launcher {

// The built-in English text of one of the thirty keys that have one.
std::optional<std::string> BuiltinText(const std::string& key);

}  // namespace launcher
