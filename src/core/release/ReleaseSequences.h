#pragma once
// The highest release sequence numbers accepted, one line each: per server
// and signing key "<sequence> <base URL> key:<base64 public key>", per
// signing key "<sequence> key:<base64 public key>" (game data taken under it),
// and, as launchers wrote them before they recorded keys, per server alone
// "<sequence> <base URL>". Written atomically; a missing or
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
