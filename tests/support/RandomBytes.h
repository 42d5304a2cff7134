#pragma once
// Test data that is the same for the same seed, run after run.

#include <cstddef>
#include <cstdint>
#include <string>

namespace launcher::testing {

// One draw of a 32-bit Mersenne twister per byte.
std::string RandomBytes(std::size_t size, unsigned seed);

// Eight bytes per draw of the 64-bit twister: for data of many MiB. Other
// bytes than RandomBytes gives for the same seed.
std::string FastRandomBytes(std::size_t size, std::uint64_t seed);

}  // namespace launcher::testing
