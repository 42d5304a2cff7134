/*
 * Builds the text of the questions put to the update server and turns its reply back into a
 * number. A question is plain concatenation with nothing escaped or checked, so callers pass parts
 * that already fit together. A reply goes first through DecodeServerAnswer, then through
 * ParseVersionAnswer.
 */
#include "core/protocol/ServerQuestions.h"

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "core/locale/Utf8.h"
#include "core/trace/CallTrace.h"

namespace launcher {

std::string LauncherQuestion(const std::string& base, const std::string& page, const std::string& version) {
    TRACE_FUNCTION();
    return base + page + version + ";Launcher";
}

std::string ClientQuestion(const std::string& base, const std::string& page, const std::string& version) {
    TRACE_FUNCTION();
    return base + page + version + ";Client";
}

// For the pack data with checksum 0x1A2B, the query ends in "Pack;data;00001A2B".
std::string PackQuestion(const std::string& base, const std::string& page, const std::string& pack,
                         std::uint32_t checksum) {
    TRACE_FUNCTION();
    return base + page + "Pack;" + pack + ";" + ChecksumHex(checksum);
}

std::string ChecksumHex(std::uint32_t checksum) {
    // Eight digits and the closing null; a 32-bit value never needs more.
    char text[9];
    std::snprintf(text, sizeof text, "%08X", checksum);
    return text;
}

std::string DecodeServerAnswer(const std::string& body) {
    TRACE_FUNCTION();
    return Utf16LeToUtf8(std::string_view(body).substr(0, kMaxAnswerBytes));
}

int ParseVersionAnswer(const std::string& answer) {
    TRACE_FUNCTION();
    // strtoll stops at the first character that is no digit and saturates on overflow, so even a
    // 30-digit number reaches the clamp below as a large value.
    long long value = std::strtoll(answer.c_str(), nullptr, 10);
    // Clamped to 32 bits like the server's other readers, so a huge number
    // never wraps to 0 ("outdated").
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

}  // namespace launcher
