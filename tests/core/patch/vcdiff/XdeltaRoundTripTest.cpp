// Deltas made by the xdelta3 encoder on generated data decode back to the
// target: plain RFC 3284 output and output with xdelta3's window checksum,
// with one window or many, with and without a source.

#include <cstdlib>

#include <gtest/gtest.h>

#include "DeltaTestSupport.h"
#include "support/TempDir.h"

namespace launcher::testing {
namespace {

struct EncoderCase {
    const char* name;
    const char* flags;
    // When false, the encoder gets no -s option and the decoder an empty dictionary; the two have
    // to agree.
    bool withSource = true;
};

void PrintTo(const EncoderCase& c, std::ostream* os) { *os << c.name; }

class XdeltaRoundTripTest : public ::testing::TestWithParam<EncoderCase> {
protected:
    // Skipping in SetUp keeps the test body from running, so a machine without the encoder reports
    // a skip and not a failure.
    void SetUp() override {
        if (std::system("xdelta3 -V > /dev/null 2>&1") != 0) GTEST_SKIP() << "xdelta3 is not installed";
    }

    std::string Encode(const std::string& source, const std::string& target) {
        WriteFile(dir_ / "source", source);
        WriteFile(dir_ / "target", target);
        // -A leaves out the application header and -S none turns off secondary compression, both
        // of which the decoder refuses. -f lets the second seed overwrite the first one's delta.
        std::string command = std::string("xdelta3 -e -f -A -S none ") + GetParam().flags;
        if (GetParam().withSource) command += " -s '" + (dir_ / "source").string() + "'";
        command += " '" + (dir_ / "target").string() + "' '" + (dir_ / "delta").string() + "'";
        // EXPECT, because ASSERT cannot be used in a function that returns a value. The command is
        // printed so that it can be run by hand.
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return ReadFile(dir_ / "delta");
    }

    TempDir dir_;
};

TEST_P(XdeltaRoundTripTest, DecodesToTheTarget) {
    for (std::uint32_t seed : {7u, 8u}) {
        // Gives 407000 and 408000 bytes, so the cases with -W 16384 spread over many windows.
        const std::string source = MakeData(400000 + seed * 1000, seed);
        const std::string target = EditData(source, seed);
        const std::string delta = Encode(source, target);
        const std::string dictionary = GetParam().withSource ? source : std::string();
        for (const PieceSizer& pieces : {WholePieces(), RandomPieces(seed)}) {
            const DecodeOutcome outcome = DecodeDelta(dictionary, delta, pieces);
            ASSERT_TRUE(outcome.accepted) << outcome.error;
            EXPECT_TRUE(outcome.output == target) << "seed " << seed;
        }
    }
}

// -n omits the window checksum; the cases without it cover deltas that carry one.
INSTANTIATE_TEST_SUITE_P(Encoders, XdeltaRoundTripTest,
                         ::testing::Values(EncoderCase{"plain", "-n"}, EncoderCase{"checksum", ""},
                                           EncoderCase{"plain_small_windows", "-n -W 16384"},
                                           EncoderCase{"checksum_small_windows", "-W 16384"},
                                           EncoderCase{"checksum_no_source", "", false}),
                         [](const ::testing::TestParamInfo<EncoderCase>& caseInfo) {
                             return std::string(caseInfo.param.name);
                         });

}  // namespace
}  // namespace launcher::testing
