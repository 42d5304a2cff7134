/*
 * Fills strings from seeded Mersenne twisters, whose output sequence the C++ standard fixes.
 */
#include "support/RandomBytes.h"

#include <random>

namespace launcher::testing {

std::string RandomBytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    return bytes;
}

std::string FastRandomBytes(std::size_t size, std::uint64_t seed) {
    std::mt19937_64 random(seed);
    std::string bytes(size, '\0');
    for (std::size_t at = 0; at < size; at += 8) {
        const std::uint64_t word = random();
        // Takes the lowest byte first, whatever the machine's byte order. With size 10, the second
        // word supplies only two bytes.
        for (std::size_t k = 0; k < 8 && at + k < size; ++k) bytes[at + k] = static_cast<char>(word >> (8 * k));
    }
    return bytes;
}

}  // namespace launcher::testing
