/*
 * Cleans text for the terminal byte by byte after repairing its UTF-8. The repair has to come
 * first, because only in valid UTF-8 is a C2 byte sure to start a two-byte character.
 * PrintableLine then flattens the line feeds and tabs that PrintableText keeps.
 */
#include "app/launcher/TerminalText.h"

#include "core/locale/Utf8.h"

namespace launcher {
namespace {

constexpr unsigned char kDelete = 0x7F;

bool IsC0Control(unsigned char byte) { return byte < 0x20 || byte == kDelete; }

// In valid UTF-8, C2 80 to C2 9F are exactly U+0080 to U+009F.
bool IsC1ControlAt(const std::string& text, std::size_t i) {
    if (static_cast<unsigned char>(text[i]) != 0xC2 || i + 1 >= text.size()) return false;
    const auto next = static_cast<unsigned char>(text[i + 1]);
    return next >= 0x80 && next <= 0x9F;
}

}  // namespace

std::string PrintableText(std::string_view text) {
    const std::string valid = SanitizeUtf8(text);
    std::string out;
    out.reserve(valid.size());
    for (std::size_t i = 0; i < valid.size(); ++i) {
        const auto byte = static_cast<unsigned char>(valid[i]);
        if (IsC1ControlAt(valid, i)) {
            // The loop's own ++i passes the second byte, so "a", C2 9B, "b" leaves "ab".
            ++i;
            continue;
        }
        if (IsC0Control(byte) && byte != '\n' && byte != '\t') continue;
        out.push_back(valid[i]);
    }
    return out;
}

std::string PrintableLine(std::string_view text) {
    std::string line = PrintableText(text);
    for (char& c : line) {
        if (c == '\n' || c == '\t') c = ' ';
    }
    return line;
}

}  // namespace launcher
