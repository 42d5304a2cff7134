/*
 * Feeds VCDIFF deltas to the streaming decoder in pieces of chosen sizes, and makes the data and
 * deltas for it. DecodeDelta asks a piece sizer how much to hand over next, until the delta is
 * used up or refused. Generated data and edits depend only on their seeds, so a failing run can be
 * repeated. The byte builders at the end put deltas together by hand, including malformed ones.
 */
#include "DeltaTestSupport.h"

#include <algorithm>
#include <memory>
#include <random>

#include "core/patch/vcdiff/MemoryDictionary.h"
#include "core/patch/vcdiff/OutputInterface.h"
#include "core/patch/vcdiff/VCDiffStreamingDecoder.h"

namespace launcher::testing {

PieceSizer WholePieces() {
    return [](std::size_t remaining) { return remaining; };
}

PieceSizer OneBytePieces() {
    return [](std::size_t) { return std::size_t{1}; };
}

PieceSizer RandomPieces(std::uint32_t seed) {
    // Shared, so copies of the sizer draw from one sequence; a generator captured by value would
    // be const inside the lambda and could not advance.
    auto random = std::make_shared<std::mt19937>(seed);
    return [random](std::size_t remaining) {
        // Mostly tiny pieces that split headers and integers, some large.
        const std::size_t limit = std::uniform_int_distribution<int>(0, 3)(*random) == 0 ? 8192 : 16;
        // At least 1 and at most what remains, as DecodeDelta's loop needs.
        return std::min(remaining, std::uniform_int_distribution<std::size_t>(1, limit)(*random));
    };
}

DecodeOutcome DecodeDelta(std::string_view dictionary, std::string_view delta, const PieceSizer& pieces,
                          const DecoderSettings& settings) {
    vcdiff::MemoryDictionary input(dictionary);
    DecodeOutcome outcome;
    // Writes straight into the outcome, so a delta refused halfway still shows what had been
    // decoded by then.
    vcdiff::OutputOver<std::string> output(&outcome.output);
    vcdiff::VCDiffStreamingDecoder decoder;
    decoder.SetAllowVcdTarget(settings.allowVcdTarget);
    // Zero leaves the decoder's own limit in place, here and for the file size below.
    if (settings.maxWindowSize != 0) decoder.SetMaximumTargetWindowSize(settings.maxWindowSize);
    if (settings.maxFileSize != 0) decoder.SetMaximumTargetFileSize(settings.maxFileSize);
    decoder.StartDecoding(&input);
    std::size_t done = 0;
    while (done < delta.size()) {
        // A sizer must return between 1 and what remains: 0 would keep the loop going forever,
        // more would read past the delta.
        const std::size_t piece = pieces(delta.size() - done);
        if (!decoder.DecodeChunk(delta.data() + done, piece, &output)) {
            outcome.error = decoder.LastError();
            return outcome;
        }
        done += piece;
    }
    // Reached only if every chunk was accepted, so `failedAtFinish` marks a delta whose fault
    // shows only at its end. An empty delta comes straight here.
    outcome.accepted = decoder.FinishDecoding();
    outcome.failedAtFinish = !outcome.accepted;
    outcome.error = decoder.LastError();
    return outcome;
}

std::filesystem::path VcdiffFixture(const std::string& name) {
    return std::filesystem::path(LAUNCHER_FIXTURES_DIR) / "vcdiff" / name;
}

std::string MakeData(std::size_t size, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::string data;
    data.reserve(size);
    while (data.size() < size) {
        const std::size_t run = std::uniform_int_distribution<std::size_t>(16, 4096)(random);
        // Above 8192 bytes, a run of at most 4096 always fits into what is already there, so the
        // modulo below is never by zero.
        if (data.size() > 8192 && random() % 3 == 0) {
            // Repeat an earlier stretch: copies inside the target.
            const std::size_t from = random() % (data.size() - run);
            data.append(data, from, run);
        } else {
            for (std::size_t i = 0; i < run; ++i) data.push_back(static_cast<char>(random()));
        }
    }
    // The last run may overshoot by up to 4095 bytes.
    data.resize(size);
    return data;
}

std::string EditData(const std::string& base, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::string edited;
    edited.reserve(base.size() + base.size() / 16);
    std::size_t at = 0;
    while (at < base.size()) {
        const std::size_t keep =
            std::min(base.size() - at, std::uniform_int_distribution<std::size_t>(500, 40000)(random));
        edited.append(base, at, keep);
        at += keep;
        switch (random() % 3) {
        case 0:  // insertion
            for (std::size_t i = random() % 300; i > 0; --i) edited.push_back(static_cast<char>(random()));
            break;
        case 1:  // deletion
            // May step past the end of the base, which simply ends the outer loop.
            at += random() % 300;
            break;
        default:  // a few bytes changed
            for (std::size_t i = random() % 8; i > 0 && at < base.size(); --i, ++at) {
                // XOR with a nonzero value, so each byte touched really changes.
                edited.push_back(static_cast<char>(base[at] ^ 0x5A));
            }
            break;
        }
    }
    return edited;
}

// Base 128 with the highest group first and the top bit set on all but the last byte: 300 becomes
// 82 2C, and 0 a single 00.
std::string Varint(std::uint64_t value) {
    std::string reversed(1, static_cast<char>(value & 0x7F));
    while ((value >>= 7) != 0) reversed.push_back(static_cast<char>(0x80 | (value & 0x7F)));
    return std::string(reversed.rbegin(), reversed.rend());
}

std::string FileHeader(std::uint8_t version, std::uint8_t indicator) {
    // The letters "VCD" with their top bits set. Version and indicator go in unchecked, so tests
    // can write values a decoder must refuse.
    return std::string("\xD6\xC3\xC4", 3) + static_cast<char>(version) + static_cast<char>(indicator);
}

std::string Window(const WindowLayout& layout) {
    std::string encoding = Varint(layout.targetLength) + static_cast<char>(layout.deltaIndicator) +
                           Varint(layout.data.size()) + Varint(layout.instructions.size()) +
                           Varint(layout.addresses.size());
    encoding += layout.data + layout.instructions + layout.addresses;
    std::string window(1, static_cast<char>(layout.indicator));
    // The segment fields exist only if one of the two low indicator bits is set.
    if (layout.indicator & 0x03) window += Varint(layout.segmentSize) + Varint(layout.segmentPosition);
    // The skew changes only the declared length, not the bytes: 20 bytes with a skew of -1 are
    // announced as 19.
    window +=
        Varint(static_cast<std::uint64_t>(static_cast<std::int64_t>(encoding.size()) + layout.encodingLengthSkew));
    return window + encoding;
}

}  // namespace launcher::testing
