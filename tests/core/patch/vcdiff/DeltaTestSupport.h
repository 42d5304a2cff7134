#pragma once
// Decoding helpers shared by the delta tests.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace launcher::testing {

struct DecodeOutcome {
    bool accepted = false;  // every DecodeChunk and FinishDecoding returned true
    bool failedAtFinish = false;
    std::string output;
    std::string error;
};

// Returns the size of the next piece, given how many bytes are left (> 0).
using PieceSizer = std::function<std::size_t(std::size_t remaining)>;

PieceSizer WholePieces();
PieceSizer OneBytePieces();
// Sizes from 1 byte to a few kilobytes, mostly small, from a fixed seed.
PieceSizer RandomPieces(std::uint32_t seed);

struct DecoderSettings {
    bool allowVcdTarget = false;
    std::uint64_t maxWindowSize = 0;  // 0: keep the default
    std::uint64_t maxFileSize = 0;    // 0: keep the default
};

DecodeOutcome DecodeDelta(std::string_view dictionary, std::string_view delta, const PieceSizer& pieces,
                          const DecoderSettings& settings = {});

std::filesystem::path VcdiffFixture(const std::string& name);

// Pseudo-random bytes with long repeated stretches, so deltas have both
// copies and additions.
std::string MakeData(std::size_t size, std::uint32_t seed);
// `base` with scattered edits: replaced bytes, insertions, deletions.
std::string EditData(const std::string& base, std::uint32_t seed);

// Building deltas by hand.
std::string Varint(std::uint64_t value);
std::string FileHeader(std::uint8_t version = 0, std::uint8_t indicator = 0);

struct WindowLayout {
    std::uint8_t indicator = 0;
    std::uint32_t segmentSize = 0;
    std::uint64_t segmentPosition = 0;
    std::uint32_t targetLength = 0;
    std::uint8_t deltaIndicator = 0;
    std::string data;
    std::string instructions;
    std::string addresses;
    int encodingLengthSkew = 0;  // added to the correct delta-encoding length
};
std::string Window(const WindowLayout& layout);

}  // namespace launcher::testing
