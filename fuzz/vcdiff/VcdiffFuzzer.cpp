// Arbitrary bytes as a delta against a small fixed dictionary. Each input is
// decoded twice, whole and in pieces cut by a seed taken from the input, and
// both runs must agree; the output must keep the decoder's contract of one
// append per announced window.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "core/patch/vcdiff/MemoryDictionary.h"
#include "core/patch/vcdiff/OutputInterface.h"
#include "core/patch/vcdiff/VCDiffStreamingDecoder.h"

namespace {

using launcher::vcdiff::MemoryDictionary;
using launcher::vcdiff::OutputInterface;
using launcher::vcdiff::VCDiffStreamingDecoder;

// The decoder is given these two limits and CheckingOutput tests against the same two, so a change
// here moves both sides together.
constexpr std::uint64_t kMaxWindow = 1 << 20;
constexpr std::uint64_t kMaxFile = 8 << 20;

// Filled once by LLVMFuzzerInitialize before the first input and only read afterwards, so both
// runs of an input decode against the same bytes.
std::string& Dictionary() {
    static std::string dictionary;
    return dictionary;
}

void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "vcdiff_fuzzer: %s\n", what);
        std::abort();
    }
}

class CheckingOutput : public OutputInterface {
public:
    void append(const char* data, std::size_t n) override {
        Check(n == announced_, "append without a matching ReserveAdditionalBytes");
        // Each announcement pays for one append: a second append of any bytes without a new
        // ReserveAdditionalBytes finds 0 here and aborts.
        announced_ = 0;
        bytes.append(data, n);
        Check(bytes.size() <= kMaxFile, "output beyond the maximum file size");
    }
    void clear() override { Check(false, "the decoder cleared its output"); }
    void push_back(char) override { Check(false, "the decoder wrote a single byte"); }
    void ReserveAdditionalBytes(std::size_t n) override {
        Check(n > 0 && n <= kMaxWindow, "announced window out of bounds");
        announced_ = n;
    }
    std::uint64_t size() const override { return bytes.size(); }

    std::string bytes;

private:
    std::size_t announced_ = 0;
};

struct Outcome {
    bool accepted = false;
    std::string output;
    std::string error;
};

// A seed of 0 hands over the whole input in one DecodeChunk call; any other seed drives the cuts.
// With no input the loop is skipped and FinishDecoding alone decides.
Outcome Decode(const std::uint8_t* data, std::size_t size, bool allowVcdTarget, std::uint64_t seed) {
    MemoryDictionary dictionary(Dictionary());
    CheckingOutput output;
    VCDiffStreamingDecoder decoder;
    decoder.SetAllowVcdTarget(allowVcdTarget);
    decoder.SetMaximumTargetWindowSize(kMaxWindow);
    decoder.SetMaximumTargetFileSize(kMaxFile);
    decoder.StartDecoding(&dictionary);
    Outcome outcome;
    std::size_t done = 0;
    while (done < size) {
        std::size_t piece = size - done;
        if (seed != 0) {
            // A xorshift step: a nonzero seed never becomes 0, and the same seed always gives the
            // same cuts.
            seed ^= seed << 13;
            seed ^= seed >> 7;
            seed ^= seed << 17;
            // One draw in four or so allows up to 4096 bytes, the rest up to 8, so cuts often fall
            // inside short fields. If the high half is 5 and seed % 8 is 3, the piece is 4 bytes,
            // or fewer at the end of the input.
            piece = std::min<std::size_t>(piece, 1 + seed % ((seed >> 32) % 4 == 0 ? 4096 : 8));
        }
        if (!decoder.DecodeChunk(reinterpret_cast<const char*>(data) + done, piece, &output)) {
            outcome.error = decoder.LastError();
            Check(!outcome.error.empty(), "refused without a reason");
            // Output written before the refusal is kept, so the two runs are compared on it too.
            outcome.output = std::move(output.bytes);
            return outcome;
        }
        done += piece;
    }
    outcome.accepted = decoder.FinishDecoding();
    outcome.error = decoder.LastError();
    outcome.output = std::move(output.bytes);
    return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The hand-built fixture vectors use this 1 KiB source, so seeding the
    // corpus with them reaches deep into the decoder at once.
    std::ifstream in(LAUNCHER_FIXTURES_DIR "/vcdiff/case30.source", std::ios::binary);
    Dictionary().assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (Dictionary().empty()) {
        // Without the fixture the bytes run 7, 138, 13 and so on, repeating every 256.
        for (int i = 0; i < 1024; ++i) Dictionary().push_back(static_cast<char>(i * 131 + 7));
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Mode and cuts depend on the input bytes alone, so a saved input replays exactly.
    std::uint64_t hash = 1469598103934665603ull;
    for (std::size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 1099511628211ull;
    const bool allowVcdTarget = (hash & 1) != 0;
    const Outcome whole = Decode(data, size, allowVcdTarget, 0);
    // The set low bit keeps the seed from being 0, which would decode whole again and compare
    // nothing new.
    const Outcome pieces = Decode(data, size, allowVcdTarget, hash | 1);
    Check(whole.accepted == pieces.accepted, "the split changed whether the delta is accepted");
    Check(whole.error == pieces.error, "the split changed the error");
    Check(whole.output == pieces.output, "the split changed the output");
    return 0;
}
