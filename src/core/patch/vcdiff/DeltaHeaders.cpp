/*
 * Parses the file header and the header of each window from a byte cursor, and refuses what the
 * decoder does not support or what breaks the caller's limits. Both parsers can be fed partial
 * input: kNeedMore leaves the cursor and the error text as they were, so the caller can retry from
 * the same start with more bytes. kInvalid comes with a message in the error string. The cursor
 * moves only on kOk, past the whole header, which leaves it at the window's sections after
 * ParseWindowHeader.
 */
#include "core/patch/vcdiff/DeltaHeaders.h"

#include "core/trace/CallTrace.h"

namespace launcher::vcdiff {
namespace {

constexpr std::uint8_t kMagic[3] = {0xD6, 0xC3, 0xC4};

constexpr std::uint8_t kHdrSecondary = 0x01;
constexpr std::uint8_t kHdrCodeTable = 0x02;
constexpr std::uint8_t kHdrAppHeader = 0x04;

constexpr std::uint8_t kWinSource = 0x01;
constexpr std::uint8_t kWinTarget = 0x02;
constexpr std::uint8_t kWinChecksum = 0x04;

// Any one of these three bits is enough to refuse the window.
constexpr std::uint8_t kDeltaCompressedSections = 0x07;

// Stops the parse on anything but kOk, naming the field when it is invalid.
#define VCDIFF_READ(expression, what)                                                              \
    do {                                                                                           \
        const ReadStatus status_ = (expression);                                                   \
        if (status_ == ReadStatus::kInvalid) {                                                     \
            error = std::string("Expected ") + (what) + "; found invalid variable-length integer"; \
        }                                                                                          \
        if (status_ != ReadStatus::kOk) return status_;                                            \
    } while (false)

// Lets a check set its message and return the status in one statement.
ReadStatus Invalid(std::string& error, std::string text) {
    error = std::move(text);
    return ReadStatus::kInvalid;
}

// An empty segment may sit exactly at the boundary: with 100 bytes available, position 100 and
// length 0 pass, while position 101 fails the second check.
ReadStatus CheckSegment(std::uint64_t length, std::uint64_t position, std::uint64_t available, bool fromTarget,
                        std::string& error) {
    TRACE_FUNCTION();
    const char* boundary = fromTarget ? "current target position" : "end of dictionary";
    if (position >= available && length > 0) {
        return Invalid(error, "Source segment position (" + std::to_string(position) + ") is past " + boundary + " (" +
                                  std::to_string(available) + ")");
    }
    // The sum cannot wrap, as the caller holds position below 2^56 and length below 2^31. With 100
    // available, position 90 and length 20 end at 110 and are refused.
    if (position + length > available) {
        return Invalid(error, "Source segment end position (" + std::to_string(position + length) + ") is past " +
                                  boundary + " (" + std::to_string(available) + ")");
    }
    return ReadStatus::kOk;
}

ReadStatus CheckTargetLength(std::uint32_t length, const WindowLimits& limits, std::string& error) {
    TRACE_FUNCTION();
    if (length > limits.maxWindowSize) {
        return Invalid(error, "Length of target window (" + std::to_string(length) + ") exceeds limit of " +
                                  std::to_string(limits.maxWindowSize) + " bytes");
    }
    // The first comparison keeps the subtraction from going below zero. With a maximum of 1000 and
    // 900 already declared, a window of 100 passes and one of 101 does not.
    if (limits.declaredSoFar > limits.maxFileSize || length > limits.maxFileSize - limits.declaredSoFar) {
        return Invalid(error, "Length of target window (" + std::to_string(length) + " bytes) plus previous windows (" +
                                  std::to_string(limits.declaredSoFar) +
                                  " bytes) would exceed maximum target file size of " +
                                  std::to_string(limits.maxFileSize) + " bytes");
    }
    return ReadStatus::kOk;
}

}  // namespace

ReadStatus ParseFileHeader(ByteCursor& in, std::uint8_t& version, std::string& error) {
    TRACE_FUNCTION();
    const std::size_t available = in.Remaining();
    // Checks whatever part of the magic has arrived, so foreign input is refused at its first
    // wrong byte instead of waiting for a full header.
    for (std::size_t i = 0; i < 3 && i < available; ++i) {
        if (in.position[i] != kMagic[i]) {
            return Invalid(error, "Did not find VCDIFF header bytes; input is not a VCDIFF delta file");
        }
    }
    if (available > 3 && in.position[3] != kVersionStandard && in.position[3] != kVersionExtended) {
        return Invalid(error, "Unrecognized VCDIFF format version");
    }
    // From here the indicator byte can be read. The version is stored only once every indicator
    // check has passed.
    if (available < kFileHeaderSize) return ReadStatus::kNeedMore;
    const std::uint8_t indicator = in.position[4];
    if (indicator & kHdrSecondary) return Invalid(error, "Secondary compression is not supported");
    if (indicator & kHdrCodeTable) return Invalid(error, "Custom code tables are not supported");
    if (indicator & kHdrAppHeader) {
        return Invalid(error, "Application headers (Hdr_Indicator 0x04) are not supported");
    }
    version = in.position[3];
    in.position += kFileHeaderSize;
    return ReadStatus::kOk;
}

ReadStatus ParseWindowHeader(ByteCursor& in, const WindowLimits& limits, WindowHeader& header, std::string& error) {
    TRACE_FUNCTION();
    // All reads go through this copy and all results into a local header, so an early return
    // leaves the caller's cursor and header untouched.
    ByteCursor cursor = in;
    WindowHeader parsed;
    std::uint8_t indicator = 0;
    VCDIFF_READ(cursor.ReadByte(indicator), "Win_Indicator");
    if ((indicator & (kWinSource | kWinTarget)) == (kWinSource | kWinTarget)) {
        return Invalid(error, "Win_Indicator must not have both VCD_SOURCE and VCD_TARGET set");
    }
    if ((indicator & kWinTarget) && !limits.allowVcdTarget) {
        return Invalid(error,
                       "Delta file contains VCD_TARGET flag, which is not allowed by current "
                       "decoder settings");
    }
    if (indicator & (kWinSource | kWinTarget)) {
        parsed.hasSegment = true;
        parsed.segmentFromTarget = (indicator & kWinTarget) != 0;
        // A segment taken from the target can reach only bytes already decoded; otherwise the
        // dictionary size is the bound.
        const std::uint64_t available = parsed.segmentFromTarget ? limits.decodedTargetSize : limits.dictionarySize;
        std::uint32_t length = 0;
        std::uint64_t position = 0;
        VCDIFF_READ(cursor.ReadVarint32(length), "source segment length");
        // Tested before the position is read, so an oversized length gets its own message even
        // when the position has not arrived yet.
        if (length > available) {
            return Invalid(error, "Source segment length (" + std::to_string(length) + ") is larger than " +
                                      (parsed.segmentFromTarget ? "target file" : "dictionary") + " (" +
                                      std::to_string(available) + ")");
        }
        // A pack may be up to 4 GiB: a window copies from anywhere in it, so
        // its position is not held to the 31 bits of the other integers.
        VCDIFF_READ(cursor.ReadVarint(kMaxSegmentPosition, position), "source segment position");
        if (CheckSegment(length, position, available, parsed.segmentFromTarget, error) != ReadStatus::kOk) {
            return ReadStatus::kInvalid;
        }
        parsed.segmentSize = length;
        parsed.segmentPosition = position;
    }

    std::uint32_t encodingLength = 0;
    VCDIFF_READ(cursor.ReadVarint32(encodingLength), "length of the delta encoding");
    // The declared encoding length counts from the byte after itself, so measuring starts here,
    // not at the window indicator.
    const std::uint8_t* encodingStart = cursor.position;
    VCDIFF_READ(cursor.ReadVarint32(parsed.targetLength), "size of the target window");
    // Refused as soon as the length is known, before the rest of the header is needed.
    if (CheckTargetLength(parsed.targetLength, limits, error) != ReadStatus::kOk) {
        return ReadStatus::kInvalid;
    }
    std::uint8_t deltaIndicator = 0;
    VCDIFF_READ(cursor.ReadByte(deltaIndicator), "Delta_Indicator");
    if (deltaIndicator & kDeltaCompressedSections) {
        return Invalid(error, "Secondary compression of delta file sections is not supported");
    }
    VCDIFF_READ(cursor.ReadVarint32(parsed.dataLength), "length of data for ADDs and RUNs");
    VCDIFF_READ(cursor.ReadVarint32(parsed.instructionsLength), "length of instructions section");
    VCDIFF_READ(cursor.ReadVarint32(parsed.addressesLength), "length of addresses for COPYs");
    if (indicator & kWinChecksum) {
        // The version decides how the checksum is stored, and checksumKind records which form was
        // read. The varint form gets a limit of the full 32 bits, because ReadVarint32 would
        // refuse any checksum above 0x7FFFFFFF.
        if (limits.version == kVersionExtended) {
            std::uint64_t value = 0;
            VCDIFF_READ(cursor.ReadVarint(0xFFFFFFFFu, value), "Adler32 checksum value");
            parsed.checksum = static_cast<std::uint32_t>(value);
            parsed.checksumKind = ChecksumKind::kVarintSeed0;
        } else {
            VCDIFF_READ(cursor.ReadBigEndian32(parsed.checksum), "Adler32 checksum value");
            parsed.checksumKind = ChecksumKind::kBigEndianSeed1;
        }
    }
    const std::uint64_t headerPart = static_cast<std::uint64_t>(cursor.position - encodingStart);
    // Ties the declared length to the bytes actually parsed plus the section sizes. With one-byte
    // integers and no checksum the header part is 5 bytes, so a body of 20 needs a declared length
    // of exactly 25.
    if (encodingLength != headerPart + parsed.BodyLength()) {
        return Invalid(error,
                       "The length of the delta encoding does not match the size of the header "
                       "plus the sizes of the data sections");
    }
    // Both sections must be empty and the version extended; a standard delta with two empty
    // sections is not marked. The instructions length plays no part.
    parsed.interleaved = limits.version == kVersionExtended && parsed.dataLength == 0 && parsed.addressesLength == 0;
    // Results are handed over only after every check has passed.
    header = parsed;
    in = cursor;
    return ReadStatus::kOk;
}

#undef VCDIFF_READ

}  // namespace launcher::vcdiff
