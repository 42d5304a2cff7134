/*
 * Builds the 256-entry opcode table at compile time and hands out one shared constant. A single
 * counter runs through all the loops, so their order and bounds decide which opcode means what;
 * changing one shifts every later group.
 */
#include "core/patch/vcdiff/CodeTable.h"

#include "core/trace/CallTrace.h"

namespace launcher::vcdiff {
namespace {

constexpr std::uint8_t kCopyModes = 9;

constexpr CodeTable BuildDefaultCodeTable() {
    CodeTable table{};
    int opcode = 0;
    table[opcode++].first = {kRun, 0, 0};
    for (std::uint8_t size = 0; size <= 17; ++size) {
        table[opcode++].first = {kAdd, size, 0};
    }
    // Opcodes 19 to 162, 16 per mode: mode 2 with size 5 lands on 19 + 2 * 16 + 2 = 53.
    for (std::uint8_t mode = 0; mode < kCopyModes; ++mode) {
        table[opcode++].first = {kCopy, 0, mode};
        for (std::uint8_t size = 4; size <= 18; ++size) {
            table[opcode++].first = {kCopy, size, mode};
        }
    }
    // 6 * 4 * 3 = 72 pairs fill opcodes 163 to 234.
    for (std::uint8_t mode = 0; mode < 6; ++mode) {
        for (std::uint8_t addSize = 1; addSize <= 4; ++addSize) {
            for (std::uint8_t copySize = 4; copySize <= 6; ++copySize) {
                table[opcode++] = {{kAdd, addSize, 0}, {kCopy, copySize, mode}};
            }
        }
    }
    for (std::uint8_t mode = 6; mode < kCopyModes; ++mode) {
        for (std::uint8_t addSize = 1; addSize <= 4; ++addSize) {
            table[opcode++] = {{kAdd, addSize, 0}, {kCopy, 4, mode}};
        }
    }
    // The last nine opcodes, 247 to 255, are the only ones that copy before they add.
    for (std::uint8_t mode = 0; mode < kCopyModes; ++mode) {
        table[opcode++] = {{kCopy, 4, mode}, {kAdd, 1, 0}};
    }
    return table;
}

constexpr CodeTable kDefaultCodeTable = BuildDefaultCodeTable();

// These pin the group boundaries, so a miscounted loop fails the build.
static_assert(kDefaultCodeTable[19].first.type == kCopy && kDefaultCodeTable[19].first.size == 0);
static_assert(kDefaultCodeTable[163].second.type == kCopy && kDefaultCodeTable[163].first.size == 1);
static_assert(kDefaultCodeTable[235].second.mode == 6 && kDefaultCodeTable[255].first.mode == 8);

}  // namespace

const CodeTable& DefaultCodeTable() {
    TRACE_FUNCTION();
    return kDefaultCodeTable;
}

}  // namespace launcher::vcdiff
