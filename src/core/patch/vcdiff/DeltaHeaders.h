#pragma once
// Parsing of the delta file header and of window headers. Both parsers work on
// whatever bytes have arrived: kNeedMore means "nothing consumed, call again
// with more", kInvalid comes as soon as the bytes seen so far are wrong.

#include <cstdint>
#include <string>

#include "core/patch/vcdiff/ByteCursor.h"
#include "core/patch/vcdiff/WindowChecksum.h"

namespace launcher::vcdiff {

constexpr std::uint8_t kVersionStandard = 0x00;
constexpr std::uint8_t kVersionExtended = 'S';  // interleaved sections, varint checksum
constexpr std::size_t kFileHeaderSize = 5;

// On kOk the cursor has moved past the header and `version` is set.
ReadStatus ParseFileHeader(ByteCursor& in, std::uint8_t& version, std::string& error);

struct WindowHeader {
    bool hasSegment = false;
    bool segmentFromTarget = false;  // VCD_TARGET: the segment is earlier target data
    std::uint64_t segmentSize = 0;
    std::uint64_t segmentPosition = 0;
    std::uint32_t targetLength = 0;
    std::uint32_t dataLength = 0;
    std::uint32_t instructionsLength = 0;
    std::uint32_t addressesLength = 0;
    ChecksumKind checksumKind = ChecksumKind::kNone;
    std::uint32_t checksum = 0;
    // ADD/RUN data and COPY addresses sit inside the instruction stream.
    bool interleaved = false;

    std::uint64_t BodyLength() const { return std::uint64_t{dataLength} + instructionsLength + addressesLength; }
};

// What a window header is checked against.
struct WindowLimits {
    std::uint8_t version = kVersionStandard;
    bool allowVcdTarget = false;
    std::uint64_t dictionarySize = 0;
    std::uint64_t decodedTargetSize = 0;  // target bytes of earlier windows
    std::uint64_t maxWindowSize = 0;
    std::uint64_t maxFileSize = 0;
    std::uint64_t declaredSoFar = 0;  // declared lengths of earlier windows
};

// On kOk the cursor has moved to the first byte of the window body.
ReadStatus ParseWindowHeader(ByteCursor& in, const WindowLimits& limits, WindowHeader& header, std::string& error);

}  // namespace launcher::vcdiff
