/*
 * Reads and writes four-part versions, refusing text that is not exactly in that form.
 */
#include "FourPartVersion.h"

#include "core/trace/CallTrace.h"

namespace launcher::publish {

std::optional<FourPartVersion> FourPartVersion::Parse(std::string_view text) {
    TRACE_FUNCTION();
    FourPartVersion version;
    std::size_t part = 0;
    std::uint32_t value = 0;
    std::size_t digits = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        // The loop runs one step past the text so that its end closes the last part as a dot does.
        if (i == text.size() || text[i] == '.') {
            if (digits == 0 || part >= version.parts.size()) return std::nullopt;
            version.parts[part++] = static_cast<std::uint16_t>(value);
            value = 0;
            digits = 0;
            continue;
        }
        char c = text[i];
        // Five digits are enough for 65535 and keep `value` from overflowing; "00001" passes,
        // "000001" does not.
        if (c < '0' || c > '9' || ++digits > 5) return std::nullopt;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
        if (value > 0xFFFF) return std::nullopt;
    }
    // "1.2.3" closes only three parts and is refused here.
    if (part != version.parts.size()) return std::nullopt;
    return version;
}

std::string FourPartVersion::ToString() const {
    TRACE_FUNCTION();
    return std::to_string(parts[0]) + "." + std::to_string(parts[1]) + "." + std::to_string(parts[2]) + "." +
           std::to_string(parts[3]);
}

}  // namespace launcher::publish
