#pragma once
// The default instruction code table of RFC 3284 (section 5.6). Custom code
// tables are refused, so this is the only table the decoder knows.

#include <array>
#include <cstdint>

namespace launcher::vcdiff {

enum InstructionType : std::uint8_t { kNoop = 0, kAdd = 1, kRun = 2, kCopy = 3 };

struct HalfInstruction {
    std::uint8_t type = kNoop;
    std::uint8_t size = 0;  // 0: the size follows in the instructions section
    std::uint8_t mode = 0;
};

struct CodeTableEntry {
    HalfInstruction first;
    HalfInstruction second;
};

using CodeTable = std::array<CodeTableEntry, 256>;

const CodeTable& DefaultCodeTable();

}  // namespace launcher::vcdiff
