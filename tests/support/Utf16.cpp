/*
 * Widens ASCII to two bytes a character, low byte first: "A" becomes 0x41 0x00.
 */
#include "support/Utf16.h"

namespace launcher::testing {

std::string Utf16(const std::string& ascii) {
    std::string bytes;
    bytes.reserve(ascii.size() * 2);
    for (char c : ascii) {
        bytes.push_back(c);
        bytes.push_back('\0');
    }
    return bytes;
}

}  // namespace launcher::testing
