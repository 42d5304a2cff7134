#pragma once
// Reading the integers of a delta from a byte range. Integers are base-128,
// most significant digit first, with bit 7 set on every byte but the last.
// Leading zero digits are accepted, as other decoders accept them.

#include <cstddef>
#include <cstdint>

namespace launcher::vcdiff {

enum class ReadStatus { kOk, kNeedMore, kInvalid };

// Sizes, lengths, positions and addresses must fit in 0..0x7FFFFFFF.
constexpr std::uint32_t kMaxVarint32 = 0x7FFFFFFF;
// Far above any dictionary, and low enough that a varint's next shift cannot overflow.
constexpr std::uint64_t kMaxSegmentPosition = (std::uint64_t{1} << 56) - 1;

struct ByteCursor {
    const std::uint8_t* position;
    const std::uint8_t* end;

    std::size_t Remaining() const { return static_cast<std::size_t>(end - position); }
    bool empty() const { return position == end; }

    ReadStatus ReadByte(std::uint8_t& value) {
        if (position == end) return ReadStatus::kNeedMore;
        value = *position++;
        return ReadStatus::kOk;
    }

    // A value up to `limit`; kInvalid when it grows past it.
    ReadStatus ReadVarint(std::uint64_t limit, std::uint64_t& value) {
        const std::uint8_t* p = position;
        std::uint64_t result = 0;
        while (p != end) {
            const std::uint8_t byte = *p++;
            result = (result << 7) | (byte & 0x7F);
            if (result > limit) return ReadStatus::kInvalid;
            if ((byte & 0x80) == 0) {
                position = p;
                value = result;
                return ReadStatus::kOk;
            }
        }
        return ReadStatus::kNeedMore;
    }

    ReadStatus ReadVarint32(std::uint32_t& value) {
        std::uint64_t wide = 0;
        const ReadStatus status = ReadVarint(kMaxVarint32, wide);
        value = static_cast<std::uint32_t>(wide);
        return status;
    }

    ReadStatus ReadBigEndian32(std::uint32_t& value) {
        if (Remaining() < 4) return ReadStatus::kNeedMore;
        value = (std::uint32_t{position[0]} << 24) | (std::uint32_t{position[1]} << 16) |
                (std::uint32_t{position[2]} << 8) | std::uint32_t{position[3]};
        position += 4;
        return ReadStatus::kOk;
    }
};

}  // namespace launcher::vcdiff
