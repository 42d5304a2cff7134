#pragma once
// The COPY address cache of RFC 3284 (section 5.1) with the default sizes:
// 4 "near" slots and 3 x 256 "same" slots, giving address modes 0..8.
// Cleared at the start of every window.

#include <array>
#include <cstdint>

#include "core/patch/vcdiff/ByteCursor.h"

namespace launcher::vcdiff {

enum class AddressStatus { kOk, kMissing, kInvalidInteger, kNegative, kBeyondHere, kBadMode };

class AddressCache {
public:
    static constexpr int kNearSize = 4;
    static constexpr int kSameSize = 3;
    static constexpr std::uint8_t kModeCount = 2 + kNearSize + kSameSize;

    void Reset();

    // Reads the address of one COPY in `mode` from `addresses`. `here` is the
    // current position in the address space (segment size + bytes decoded in
    // this window). A valid address is below `here`; it is then remembered.
    AddressStatus Decode(std::uint8_t mode, std::uint64_t here, ByteCursor& addresses, std::uint64_t& address) {
        std::uint64_t value = 0;
        if (mode < 2 + kNearSize) {
            switch (addresses.ReadVarint(kMaxVarint32, value)) {
            case ReadStatus::kOk: break;
            case ReadStatus::kNeedMore: return AddressStatus::kMissing;
            case ReadStatus::kInvalid: return AddressStatus::kInvalidInteger;
            }
            if (mode == 0) {
                address = value;
            } else if (mode == 1) {
                if (value > here) return AddressStatus::kNegative;
                address = here - value;
            } else {
                address = near_[mode - 2] + value;
            }
        } else if (mode < kModeCount) {
            std::uint8_t byte = 0;
            if (addresses.ReadByte(byte) != ReadStatus::kOk) return AddressStatus::kMissing;
            address = same_[(mode - 2 - kNearSize) * 256 + byte];
        } else {
            return AddressStatus::kBadMode;
        }
        if (address >= here) return AddressStatus::kBeyondHere;
        near_[nextSlot_] = address;
        nextSlot_ = (nextSlot_ + 1) % kNearSize;
        same_[address % (kSameSize * 256)] = address;
        return AddressStatus::kOk;
    }

private:
    std::array<std::uint64_t, kNearSize> near_{};
    int nextSlot_ = 0;
    std::array<std::uint64_t, kSameSize * 256> same_{};
};

}  // namespace launcher::vcdiff
