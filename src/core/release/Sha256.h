#pragma once
// SHA-256 digests as the release manifest writes them: 64 lower-case
// hexadecimal digits.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace launcher {

std::string Sha256Hex(std::string_view data);

// Told the bytes of each block read; setting `stop` ends the reading.
using Sha256Progress = std::function<void(std::uint32_t bytes, bool& stop)>;

// The digest of the whole file, read in blocks; nullopt when it cannot be
// read, or when `progress` stopped the reading.
std::optional<std::string> FileSha256Hex(const std::filesystem::path& path, const Sha256Progress& progress = {});

bool IsSha256Hex(std::string_view text);

}  // namespace launcher
