#pragma once
// The highest release sequence numbers accepted, one line each: per server
// "<sequence> <base URL>", per signing key "<sequence> key:<base64 public key>". Written atomically; a missing or
// unreadable file counts as empty, and a malformed line is skipped, so the
// worst a damaged file can do is accept an older (still signed, unexpired)
// publication once.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

namespace launcher {

using ReleaseSequences = std::map<std::string, std::uint64_t>;

ReleaseSequences LoadReleaseSequences(const std::filesystem::path& file);
bool SaveReleaseSequences(const std::filesystem::path& file, const ReleaseSequences& sequences);

}  // namespace launcher
