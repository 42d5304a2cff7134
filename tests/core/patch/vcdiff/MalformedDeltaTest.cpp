// Hand-made deltas for the checks that no fixture reaches, and the decoder's
// contract with its dictionary and its output.

#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "DeltaTestSupport.h"
#include "core/patch/vcdiff/MemoryDictionary.h"
#include "core/patch/vcdiff/VCDiffStreamingDecoder.h"
#include "support/TempDir.h"

namespace launcher::testing {
namespace {

// Sixteen characters before the terminating null, which is the segment size FromSource declares.
// Offset 10 holds 'a'.
constexpr char kDictionary[] = "0123456789abcdef";

// Opcodes of the default code table.
std::string AddOf(int size) { return std::string(1, static_cast<char>(1 + size)); }           // 1..17
// Size 4 gives opcode 20 and size 18 gives 34. Opcode 19 carries no size of its own, so this
// formula must not be used for size 3.
std::string CopyMode0(int size) { return std::string(1, static_cast<char>(19 + size - 3)); }  // 4..18
// Opcode 0 is a RUN whose length follows as a varint, so users append Varint(length). Built by
// count, because a string made from the literal "\0" would be empty.
const std::string kRunExplicit(1, '\0');

// Window that copies from a source segment: the 16 bytes at dictionary position 0. Addresses 0 to
// 15 lie in the segment, and the window's own target bytes start at address 16.
WindowLayout FromSource(std::uint32_t targetLength) {
    WindowLayout layout;
    layout.indicator = 0x01;
    layout.segmentSize = 16;
    layout.targetLength = targetLength;
    return layout;
}

struct MalformedCase {
    const char* name;
    std::string delta;
    const char* error;
    DecoderSettings settings{};
};

void PrintTo(const MalformedCase& c, std::ostream* os) { *os << c.name; }

// Builds each delta with a single defect, so that the expected message can come from one check
// alone. `layout` is reused, and many cases keep fields set by the ones before them, so moving or
// removing a case can change those that follow.
std::vector<MalformedCase> MalformedCases() {
    std::vector<MalformedCase> cases;
    auto add = [&](const char* name, std::string delta, const char* error, DecoderSettings settings = {}) {
        cases.push_back({name, std::move(delta), error, settings});
    };
    const std::string header = FileHeader();

    WindowLayout layout;
    layout.targetLength = 1;
    // ADD takes 'x' and fills the one-byte target, which leaves 'y' unused.
    layout.data = "xy";
    layout.instructions = AddOf(1);
    add("data_left_over", header + Window(layout), "Excess ADD/RUN data");

    layout = FromSource(4);
    layout.instructions = CopyMode0(4);
    // The single COPY uses one address; the second one is left over.
    layout.addresses = Varint(0) + Varint(0);
    add("addresses_left_over", header + Window(layout), "Excess COPY addresses");

    layout = FromSource(4);
    layout.instructions = CopyMode0(4);
    layout.addresses = Varint(16);  // here is 16: the first target byte is not written yet
    add("address_not_below_here", header + Window(layout), "is beyond location");

    // Drops the source segment and the addresses of the COPY cases; from here on the windows hold
    // only ADD or RUN.
    layout = WindowLayout{};
    layout.targetLength = 2;
    layout.data = "abc";
    // Three bytes of data are there for the ADD, so only the declared target length of 2 is
    // exceeded.
    layout.instructions = AddOf(3);
    add("instruction_overruns_window", header + Window(layout), "exceeds length of target window");

    layout.targetLength = 3;
    layout.data = "ab";
    // The ADD uses up both data bytes, but the window then ends at 2 of the 3 declared bytes. The
    // target length of 3 stays for the cases below.
    layout.instructions = AddOf(2);
    add("window_shorter_than_declared", header + Window(layout), "does not match expected size");

    layout.data = "ab";
    // The size now fits the target of 3, but only two data bytes are there to take.
    layout.instructions = AddOf(3);
    add("add_past_its_data", header + Window(layout), "past the end of the ADD/RUN data");

    layout.data.clear();
    // RUN repeats one byte from the data section, which is empty here.
    layout.instructions = kRunExplicit + Varint(3);
    add("run_without_its_byte", header + Window(layout), "RUN finds no byte");

    layout.data = "abc";
    layout.instructions = AddOf(3);
    // The window is well formed apart from its stated length, which is one too high.
    layout.encodingLengthSkew = 1;
    add("delta_encoding_length_wrong", header + Window(layout), "length of the delta encoding");

    layout.encodingLengthSkew = 0;
    layout.deltaIndicator = 0x02;
    add("compressed_section", header + Window(layout), "Secondary compression of delta file sections");

    layout.deltaIndicator = 0;
    layout.indicator = 0x03;
    add("source_and_target_flags", header + Window(layout), "must not have both");

    // With this flag cleared, `layout` is a valid window of three bytes again, so the refusals
    // below come from the settings or the file header.
    layout.indicator = 0;
    DecoderSettings smallWindow;
    smallWindow.maxWindowSize = 2;
    add("window_over_limit", header + Window(layout), "exceeds limit of 2 bytes", smallWindow);

    DecoderSettings smallFile;
    // One window of 3 bytes fits within 5; the second would bring the file to 6.
    smallFile.maxFileSize = 5;
    add("file_over_limit", header + Window(layout) + Window(layout), "would exceed maximum target file size of 5 bytes",
        smallFile);

    add("custom_code_table", FileHeader(0, 0x02) + Window(layout), "Custom code tables");
    // The length is given because the literal holds null bytes and would otherwise end after
    // "VCD". Those are plain letters, whereas the VCDIFF magic has the high bit set in each of
    // them.
    add("not_a_delta", std::string("VCD\0\0", 5), "not a VCDIFF delta file");
    add("unknown_version", FileHeader(1), "Unrecognized VCDIFF format version");
    // 0x80 has the varint continuation bit set, so a number made of such bytes never ends. The
    // decoder has to give up rather than ask for more input forever.
    add("junk_header", header + std::string(5000, '\x80'), "Header too long");
    return cases;
}

class MalformedDeltaTest : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedDeltaTest, IsRefusedWithItsReason) {
    const MalformedCase& c = GetParam();
    // A refusal must not depend on having the whole delta at hand, so each case also runs byte by
    // byte.
    for (const PieceSizer& pieces : {WholePieces(), OneBytePieces()}) {
        const DecodeOutcome outcome = DecodeDelta(kDictionary, c.delta, pieces, c.settings);
        EXPECT_FALSE(outcome.accepted);
        EXPECT_NE(outcome.error.find(c.error), std::string::npos) << outcome.error;
    }
}

INSTANTIATE_TEST_SUITE_P(HandMade, MalformedDeltaTest, ::testing::ValuesIn(MalformedCases()),
                         [](const ::testing::TestParamInfo<MalformedCase>& caseInfo) {
                             return std::string(caseInfo.param.name);
                         });

// Output that records what the decoder asks of it.
class RecordingOutput : public vcdiff::OutputInterface {
public:
    void append(const char* data, std::size_t n) override {
        calls.push_back("append " + std::to_string(n));
        bytes.append(data, n);
    }
    // Leaves `bytes` alone, so a clear would show up in `calls` and not as missing output.
    void clear() override { calls.push_back("clear"); }
    void push_back(char byte) override {
        bytes.push_back(byte);
        calls.push_back("push_back");
    }
    void ReserveAdditionalBytes(std::size_t n) override { calls.push_back("reserve " + std::to_string(n)); }
    std::uint64_t size() const override { return bytes.size(); }

    std::vector<std::string> calls;
    std::string bytes;
};

// The first window copies "abcd" from offset 10 and adds "XY", 6 bytes; the second repeats 'Z'
// three times. The exact call list shows one reserve and one append for each window, even though
// the delta arrives a byte at a time.
TEST(VCDiffStreamingDecoderTest, HandsOverEachCheckedWindowWholeAfterAnnouncingIt) {
    WindowLayout first = FromSource(6);
    first.instructions = CopyMode0(4) + AddOf(2);
    first.addresses = Varint(10);
    first.data = "XY";
    WindowLayout second;
    second.targetLength = 3;
    second.data = "Z";
    second.instructions = kRunExplicit + Varint(3);
    const std::string delta = FileHeader() + Window(first) + Window(second);

    vcdiff::MemoryDictionary dictionary(kDictionary);
    RecordingOutput output;
    vcdiff::VCDiffStreamingDecoder decoder;
    decoder.StartDecoding(&dictionary);
    for (char byte : delta) ASSERT_TRUE(decoder.DecodeChunk(&byte, 1, &output)) << decoder.LastError();
    EXPECT_TRUE(decoder.FinishDecoding());
    EXPECT_EQ(output.bytes, "abcdXYZZZ");
    EXPECT_EQ(output.calls, (std::vector<std::string>{"reserve 6", "append 6", "reserve 3", "append 3"}));
}

class ThrowingDictionary : public vcdiff::DictionaryInput {
public:
    // Matches the 16-byte segment of FromSource, so the window gets past the size check and
    // write() is reached.
    std::uint64_t size() override { return 16; }
    void write(vcdiff::TargetWindow&, std::uint64_t, std::uint64_t) override { throw std::runtime_error("disk gone"); }
};

// The exception must reach the caller unchanged, and the decoder must then stay refused until a
// new start: even an empty chunk returns false. No output may have been handed over for the failed
// window.
TEST(VCDiffStreamingDecoderTest, ExceptionFromDictionaryPassesThroughAndEndsTheDelta) {
    WindowLayout layout = FromSource(4);
    layout.instructions = CopyMode0(4);
    layout.addresses = Varint(0);
    const std::string delta = FileHeader() + Window(layout);

    ThrowingDictionary dictionary;
    std::string target;
    vcdiff::OutputOver<std::string> output(&target);
    vcdiff::VCDiffStreamingDecoder decoder;
    decoder.StartDecoding(&dictionary);
    EXPECT_THROW(decoder.DecodeChunk(delta.data(), delta.size(), &output), std::runtime_error);
    EXPECT_FALSE(decoder.DecodeChunk(delta.data(), 0, &output));
    EXPECT_FALSE(decoder.FinishDecoding());
    EXPECT_TRUE(target.empty());
}

// A dictionary of 5 GiB whose every byte is the low byte of its offset.
class HugeDictionary : public vcdiff::DictionaryInput {
public:
    // Bytes are computed on request, so the test needs no 5 GiB of memory or disk. The shift is
    // done in 64 bits, since the value does not fit in 32.
    std::uint64_t size() override { return std::uint64_t{5} << 30; }
    void write(vcdiff::TargetWindow& out, std::uint64_t offset, std::uint64_t length) override {
        for (std::uint64_t i = 0; i < length; ++i) {
            const char byte = static_cast<char>((offset + i) & 0xFF);
            out.append(&byte, 1);
        }
    }
};

TEST(VCDiffStreamingDecoderTest, CopiesFromBeyondTheFirstFourGiBOfALargeDictionary) {
    WindowLayout layout = FromSource(4);
    // The low byte of this offset is 0x41, so the four copied bytes are 0x41 to 0x44, "ABCD".
    layout.segmentPosition = (std::uint64_t{4} << 30) + 0x41;  // past 2^31 and 2^32
    layout.instructions = CopyMode0(4);
    layout.addresses = Varint(0);
    HugeDictionary dictionary;
    std::string target;
    vcdiff::OutputOver<std::string> output(&target);
    vcdiff::VCDiffStreamingDecoder decoder;
    decoder.StartDecoding(&dictionary);
    const std::string delta = FileHeader() + Window(layout);
    ASSERT_TRUE(decoder.DecodeChunk(delta.data(), delta.size(), &output)) << decoder.LastError();
    EXPECT_TRUE(decoder.FinishDecoding());
    EXPECT_EQ(target, "ABCD");

    // Past its end is still refused, with the reason.
    layout.segmentPosition = (std::uint64_t{5} << 30) - 8;
    // The segment starts 8 bytes before the end but is 16 long, so it reaches 8 bytes too far.
    const std::string pastEnd = FileHeader() + Window(layout);
    vcdiff::VCDiffStreamingDecoder refusing;
    refusing.StartDecoding(&dictionary);
    target.clear();
    EXPECT_FALSE(refusing.DecodeChunk(pastEnd.data(), pastEnd.size(), &output));
    EXPECT_NE(refusing.LastError().find("end of dictionary"), std::string::npos) << refusing.LastError();
}

// The first error sticks: a valid header sent afterwards is refused and LastError keeps its text.
// StartDecoding clears that state, and a header with no windows after it is a complete delta.
TEST(VCDiffStreamingDecoderTest, RefusesEverythingAfterAnError) {
    vcdiff::MemoryDictionary dictionary(kDictionary);
    std::string target;
    vcdiff::OutputOver<std::string> output(&target);
    vcdiff::VCDiffStreamingDecoder decoder;
    decoder.StartDecoding(&dictionary);
    EXPECT_FALSE(decoder.DecodeChunk("XY", 2, &output));
    const std::string error = decoder.LastError();
    EXPECT_NE(error.find("not a VCDIFF"), std::string::npos) << error;
    const std::string header = FileHeader();
    EXPECT_FALSE(decoder.DecodeChunk(header.data(), header.size(), &output));
    EXPECT_EQ(decoder.LastError(), error);
    EXPECT_FALSE(decoder.FinishDecoding());

    // A new start decodes again.
    decoder.StartDecoding(&dictionary);
    EXPECT_TRUE(decoder.DecodeChunk(header.data(), header.size(), &output));
    EXPECT_TRUE(decoder.FinishDecoding());
}

}  // namespace
}  // namespace launcher::testing
