#pragma once
// The small text files the launcher keeps beside itself (release sequences,
// trusted keys) are read whole; anything larger than such a file can be is
// not ours and reads as empty, as a missing or unreadable one does.

#include <cstdint>
#include <filesystem>
#include <string>

namespace launcher {

// Far more than a player's servers and keys ever need.
inline constexpr std::uint64_t kMaxKeptFileBytes = 1 << 20;

std::string ReadKeptFile(const std::filesystem::path& path);

}  // namespace launcher
