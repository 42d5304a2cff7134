#pragma once
// Window checksums. Both kinds are Adler-32 over exactly the bytes of one
// target window; they differ in the starting value and in how they are stored.

#include <cstddef>
#include <cstdint>

namespace launcher::vcdiff {

enum class ChecksumKind : std::uint8_t {
    kNone,
    kVarintSeed0,     // under version 'S': an integer, Adler-32 started from 0
    kBigEndianSeed1,  // under version 0: 4 bytes big-endian, standard Adler-32
};

std::uint32_t WindowAdler32(ChecksumKind kind, const char* data, std::size_t length);

}  // namespace launcher::vcdiff
