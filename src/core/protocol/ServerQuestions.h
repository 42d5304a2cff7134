#pragma once
// The three questions the launcher asks the update server, built exactly as
// the server expects them: base + page + query, joined as they are.

#include <cstdint>
#include <string>

namespace launcher {

std::string LauncherQuestion(const std::string& base, const std::string& page, const std::string& version);
std::string ClientQuestion(const std::string& base, const std::string& page, const std::string& version);
std::string PackQuestion(const std::string& base, const std::string& page, const std::string& pack,
                         std::uint32_t checksum);

// "%08X" of a pack's checksum.
std::string ChecksumHex(std::uint32_t checksum);

// The server's answer: UTF-16LE, at most 1024 bytes, an odd byte dropped.
constexpr std::size_t kMaxAnswerBytes = 1024;
std::string DecodeServerAnswer(const std::string& body);

// wcstol in base 10: leading blanks and a sign allowed, no digits gives 0.
int ParseVersionAnswer(const std::string& answer);

}  // namespace launcher
