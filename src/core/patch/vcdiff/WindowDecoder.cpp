/*
 * Rebuilds one target window from its complete body. Decode splits the body into three cursors,
 * then looks up each opcode in the code table and runs its two half instructions in order. ADD and
 * RUN take literal bytes, while COPY resolves an address to the segment, to bytes already in this
 * window, or to both. All of them append to the same TargetWindow, whose size is also the current
 * position for address decoding. The window counts as good only after CheckWholeWindow has
 * compared lengths, leftovers and checksum.
 */
#include "core/patch/vcdiff/WindowDecoder.h"

#include <algorithm>
#include <cstring>

#include "core/patch/vcdiff/WindowChecksum.h"
#include "core/trace/CallTrace.h"

namespace launcher::vcdiff {
namespace {

const char* InstructionName(std::uint8_t type) {
    switch (type) {
    case kAdd: return "ADD";
    case kRun: return "RUN";
    case kCopy: return "COPY";
    default: return "NOOP";
    }
}

}  // namespace

bool WindowDecoder::Decode(const WindowHeader& header, const std::uint8_t* body, DictionaryInput* dictionary,
                           std::string_view targetHistory, TargetWindow& window, std::string& error) {
    TRACE_FUNCTION();
    header_ = &header;
    dictionary_ = dictionary;
    targetHistory_ = targetHistory;
    window_ = &window;
    error_ = &error;
    // COPY addresses may be coded relative to earlier ones, so the cache starts afresh and no
    // window depends on the addresses of another.
    cache_.Reset();
    window.Reset(header.targetLength);

    // The sections lie back to back, and `body` must hold BodyLength() bytes. With lengths 10, 4
    // and 3, data takes bytes 0 to 9, instructions 10 to 13 and addresses 14 to 16.
    data_ = {body, body + header.dataLength};
    instructions_ = {data_.end, data_.end + header.instructionsLength};
    addresses_ = {instructions_.end, instructions_.end + header.addressesLength};
    // These are pointers, not copies: when interleaved, reading a literal or an address must
    // advance the very cursor from which the loop takes its next opcode.
    dataSource_ = header.interleaved ? &instructions_ : &data_;
    addressSource_ = header.interleaved ? &instructions_ : &addresses_;

    // The hot loop: one table lookup per opcode, no calls per byte.
    const CodeTable& table = DefaultCodeTable();
    while (!instructions_.empty()) {
        const CodeTableEntry& entry = table[*instructions_.position++];
        if (!Execute(entry.first) || !Execute(entry.second)) return false;
    }
    return CheckWholeWindow();
}

inline bool WindowDecoder::Execute(const HalfInstruction& half) {
    if (half.type == kNoop) return true;
    std::uint32_t size = half.size;
    // A size of 0 in the table means that the real size follows as an integer in the instructions.
    // It is read before any literal or address, which matters when they share one cursor.
    if (size == 0 && instructions_.ReadVarint32(size) != ReadStatus::kOk) {
        return Fail(std::string("Missing or invalid size of ") + InstructionName(half.type) +
                    " in the instructions section");
    }
    TargetWindow& window = *window_;
    // This is the one bounds check for all writes below, since append, Tail and Commit check
    // nothing themselves.
    if (size > window.Room()) {
        return Fail(std::string(InstructionName(half.type)) + " with size " + std::to_string(size) + " plus existing " +
                    std::to_string(window.size()) + " bytes of target data exceeds length of target window (" +
                    std::to_string(window.capacity()) + " bytes)");
    }
    switch (half.type) {
    case kAdd: {
        ByteCursor& data = *dataSource_;
        if (data.Remaining() < size) return Fail("ADD runs past the end of the ADD/RUN data");
        window.append(reinterpret_cast<const char*>(data.position), size);
        data.position += size;
        return true;
    }
    case kRun: {
        std::uint8_t byte = 0;
        if (dataSource_->ReadByte(byte) != ReadStatus::kOk) {
            return Fail("RUN finds no byte left in the ADD/RUN data");
        }
        std::memset(window.Tail(), byte, size);
        window.Commit(size);
        return true;
    }
    default: return Copy(size, half.mode);
    }
}

bool WindowDecoder::Copy(std::uint32_t size, std::uint8_t mode) {
    const std::uint64_t segmentSize = header_->segmentSize;
    // Addresses count through the segment first and then through this window. With a 100-byte
    // segment and 20 bytes decoded, `here` is 120 and address 110 means window byte 10. A COPY of
    // 8 from address 95 takes 5 bytes from the segment and 3 from the window's start.
    const std::uint64_t here = segmentSize + window_->size();
    std::uint64_t address = 0;
    switch (cache_.Decode(mode, here, *addressSource_, address)) {
    case AddressStatus::kOk: break;
    case AddressStatus::kMissing: return Fail("COPY finds no address left in the addresses");
    case AddressStatus::kInvalidInteger: return Fail("COPY address is not a valid integer");
    case AddressStatus::kNegative: return Fail("COPY address lies before the start of the window");
    case AddressStatus::kBadMode: return Fail("COPY uses unknown address mode " + std::to_string(mode));
    case AddressStatus::kBeyondHere:
        return Fail("Decoded address (" + std::to_string(address) + ") is beyond location in target file (" +
                    std::to_string(here) + ")");
    }
    std::uint64_t remaining = size;
    std::size_t fromWindow = 0;
    if (address < segmentSize) {
        // A copy that starts in the segment and runs past its end continues
        // from the start of this window, as other decoders read it.
        const std::uint64_t part = std::min(remaining, segmentSize - address);
        if (!CopyFromSegment(address, part)) return false;
        remaining -= part;
    } else {
        fromWindow = static_cast<std::size_t>(address - segmentSize);
    }
    if (remaining > 0) CopyInsideWindow(fromWindow, static_cast<std::size_t>(remaining));
    return true;
}

bool WindowDecoder::CopyFromSegment(std::uint64_t address, std::uint64_t length) {
    TargetWindow& window = *window_;
    const std::uint64_t offset = header_->segmentPosition + address;
    if (header_->segmentFromTarget) {
        window.append(targetHistory_.data() + offset, static_cast<std::size_t>(length));
        return true;
    }
    // write() returns nothing, so the growth of the window shows whether the stretch was supplied.
    // A null dictionary adds 0 bytes and fails any COPY that needs some.
    const std::size_t before = window.size();
    if (dictionary_ != nullptr) dictionary_->write(window, offset, length);
    if (window.size() != before + length) {
        return Fail("The dictionary supplied " + std::to_string(window.size() - before) + " bytes where a COPY needs " +
                    std::to_string(length));
    }
    return true;
}

void WindowDecoder::CopyInsideWindow(std::size_t from, std::size_t length) {
    char* base = window_->data();
    char* destination = window_->Tail();
    const char* source = base + from;
    // With "ab" in the window, `from` 0 and length 5, the period is 2. The first pass copies 2
    // bytes and leaves length 3 and period 4, the last memcpy adds 3, and the window reads
    // "abababa". No single memcpy exceeds the period, so its ranges never overlap.
    std::size_t period = static_cast<std::size_t>(destination - source);
    // A copy that reaches into the bytes it produces repeats the last
    // `period` bytes; each pass doubles the stretch that is known periodic.
    while (length > period) {
        std::memcpy(destination, source, period);
        destination += period;
        length -= period;
        period *= 2;
    }
    std::memcpy(destination, source, length);
    // Tail() has not moved during the copying, so this difference is the full length asked for.
    window_->Commit(static_cast<std::size_t>(destination + length - window_->Tail()));
}

bool WindowDecoder::CheckWholeWindow() {
    TRACE_FUNCTION();
    const TargetWindow& window = *window_;
    // Execute never lets the window overflow, so a mismatch here means that the instructions ended
    // too early.
    if (window.size() != header_->targetLength) {
        return Fail("Decoded target window size (" + std::to_string(window.size()) +
                    " bytes) does not match expected size (" + std::to_string(header_->targetLength) + " bytes)");
    }
    // Interleaved windows read everything through `instructions_`, which the loop has emptied, so
    // the other two cursors are judged only for separate sections.
    if (!data_.empty() && !header_->interleaved) {
        return Fail("Excess ADD/RUN data left over after decoding target window");
    }
    if (!addresses_.empty() && !header_->interleaved) {
        return Fail("Excess COPY addresses left over after decoding target window");
    }
    if (header_->checksumKind != ChecksumKind::kNone &&
        WindowAdler32(header_->checksumKind, window.data(), window.size()) != header_->checksum) {
        return Fail(
            "Target data does not match checksum; this could mean that the wrong dictionary was "
            "used");
    }
    return true;
}

// Returns false so that callers can set the text and leave in one statement; the text lands in the
// string passed to Decode.
bool WindowDecoder::Fail(std::string text) {
    *error_ = std::move(text);
    return false;
}

}  // namespace launcher::vcdiff
