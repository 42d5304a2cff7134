/*
 * Turns bytes of uncertain quality into valid UTF-8, from either UTF-8 or UTF-16 input. Both
 * converters walk the input once, put U+FFFD where something cannot be decoded and go on, so
 * neither reports an error.
 */
#include "core/locale/Utf8.h"

#include <cstdint>

namespace launcher {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Does not check the value: callers must pass no surrogate and nothing above U+10FFFF. For
// example, U+20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Length of the valid sequence starting at `i`, or 0 when it is not valid
// (overlong forms, surrogates and values past U+10FFFF included).
std::size_t ValidSequenceLength(std::string_view s, std::size_t i) {
    // char may be signed, and a byte such as 0xE0 would then compare as negative.
    auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
    std::uint8_t b0 = byte(i);
    std::size_t need;
    std::uint8_t lo = 0x80, hi = 0xBF;
    if (b0 < 0x80) return 1;
    // C0 and C1 are left out because they could only encode values below 0x80, which fit in one
    // byte.
    if (b0 >= 0xC2 && b0 <= 0xDF)
        need = 1;
    else if (b0 == 0xE0) {
        need = 2;
        // A lower second byte would encode a value below 0x800, an overlong form.
        lo = 0xA0;
    } else if (b0 >= 0xE1 && b0 <= 0xEC)
        need = 2;
    else if (b0 == 0xED) {
        need = 2;
        // ED A0 would already begin U+D800, the first surrogate.
        hi = 0x9F;
    } else if (b0 >= 0xEE && b0 <= 0xEF)
        need = 2;
    else if (b0 == 0xF0) {
        need = 3;
        lo = 0x90;
    } else if (b0 >= 0xF1 && b0 <= 0xF3)
        need = 3;
    else if (b0 == 0xF4) {
        need = 3;
        // F4 90 would begin U+110000, just past the last code point.
        hi = 0x8F;
    } else
        return 0;
    for (std::size_t k = 1; k <= need; ++k) {
        if (i + k >= s.size()) return 0;
        std::uint8_t b = byte(i + k);
        std::uint8_t low = k == 1 ? lo : 0x80;
        std::uint8_t high = k == 1 ? hi : 0xBF;
        if (b < low || b > high) return 0;
    }
    return need + 1;
}

}  // namespace

std::string SanitizeUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t len = ValidSequenceLength(bytes, i);
        if (len == 0) {
            AppendUtf8(out, kReplacement);
            // Steps over one byte only, so that a valid character right after a broken sequence
            // survives: E2 82 41 gives two U+FFFD and then "A".
            ++i;
        } else {
            out.append(bytes.substr(i, len));
            i += len;
        }
    }
    return out;
}

std::string Utf16LeToUtf8(std::string_view bytes) {
    std::string out;
    std::size_t units = bytes.size() / 2;
    auto unit = [&](std::size_t k) {
        return static_cast<char16_t>(static_cast<std::uint8_t>(bytes[2 * k]) |
                                     (static_cast<std::uint8_t>(bytes[2 * k + 1]) << 8));
    };
    for (std::size_t k = 0; k < units; ++k) {
        char16_t u = unit(k);
        if (u >= 0xD800 && u <= 0xDBFF && k + 1 < units) {
            char16_t v = unit(k + 1);
            if (v >= 0xDC00 && v <= 0xDFFF) {
                // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
                AppendUtf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(v) - 0xDC00));
                // The low half is used up here; without this step it would be read again as
                // unpaired.
                ++k;
                continue;
            }
        }
        if (u >= 0xD800 && u <= 0xDFFF) {
            AppendUtf8(out, kReplacement);
        } else {
            AppendUtf8(out, u);
        }
    }
    return out;
}

}  // namespace launcher
