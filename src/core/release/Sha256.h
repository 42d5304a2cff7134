#pragma once
// SHA-256 digests as the release manifest writes them: 64 lower-case
// hexadecimal digits.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace launcher {

std::string Sha256Hex(std::string_view data);

// The digest of the whole file, read in blocks; nullopt when it cannot be read.
std::optional<std::string> FileSha256Hex(const std::filesystem::path& path);

bool IsSha256Hex(std::string_view text);

}  // namespace launcher
