#pragma once
// The expiry of a release in the one form the manifest allows,
// "YYYY-MM-DDTHH:MM:SSZ" (UTC), and seconds since 1970 for comparisons.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace launcher {

// nullopt for anything but a valid date and time in exactly that form.
std::optional<std::int64_t> ParseUtcTime(std::string_view text);
std::string FormatUtcTime(std::int64_t secondsSince1970);

}  // namespace launcher
