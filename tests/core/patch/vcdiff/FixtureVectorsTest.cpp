// Every vector of the shared VCDIFF fixtures decodes, or is refused for its
// reason, as the fixtures' case list states; and it does so however the
// delta is cut into pieces.

#include <gtest/gtest.h>

#include "DeltaTestSupport.h"
#include "support/TempDir.h"

namespace launcher::testing {
namespace {

// Pairs a fixture's name with the outcome it must have. The two flags default to false, so a row
// spells them out only where it departs from that.
struct VectorCase {
    const char* name;
    const char* refusal;  // nullptr: decodes to caseNN.target; else part of the error
    bool allowVcdTarget = false;
    // Compared with failedAtFinish only when `refusal` is set. case16 sets it: its pieces are all
    // accepted, and the refusal comes from FinishDecoding.
    bool refusedAtFinish = false;
};

void PrintTo(const VectorCase& c, std::ostream* os) {
    *os << c.name << (c.allowVcdTarget ? " (VCD_TARGET allowed)" : "");
}

// case31 is listed twice on purpose: the same delta is refused under the default settings and
// decodes once VCD_TARGET is allowed.
const VectorCase kCases[] = {
    {"case01", nullptr},
    {"case02", nullptr},
    {"case03", nullptr},
    {"case04", nullptr},
    {"case05", nullptr},
    {"case06", nullptr},
    {"case07", nullptr},
    {"case08", nullptr},
    {"case09", nullptr},
    {"case10", nullptr},
    {"case11", nullptr},
    {"case12", "does not match checksum"},
    {"case13", "does not match checksum"},
    {"case14", "does not match checksum"},
    {"case15", "is larger than dictionary"},
    {"case16", "before parsing entire delta file window", false, true},
    {"case17", nullptr},
    {"case18", "is past end of dictionary"},
    {"case20", nullptr},
    {"case21", nullptr},
    {"case22", nullptr},
    {"case23", nullptr},
    {"case24", nullptr},
    {"case25", "Secondary compression is not supported"},
    {"case26", "Application headers"},
    {"case27", nullptr},
    {"case28", "does not match checksum"},
    {"case30", nullptr},
    {"case31", "VCD_TARGET flag"},
    {"case31", nullptr, true},
    {"case32", nullptr},
    {"case33", nullptr},
};

class FixtureVectorsTest : public ::testing::TestWithParam<VectorCase> {
protected:
    // Reads all three files for refused cases too, although `target_` is compared only when the
    // case is to decode.
    void SetUp() override {
        const std::string name = GetParam().name;
        source_ = ReadFile(VcdiffFixture(name + ".source"));
        delta_ = ReadFile(VcdiffFixture(name + ".vcdiff"));
        target_ = ReadFile(VcdiffFixture(name + ".target"));
    }

    DecodeOutcome Decode(const PieceSizer& pieces) const {
        DecoderSettings settings;
        settings.allowVcdTarget = GetParam().allowVcdTarget;
        return DecodeDelta(source_, delta_, pieces, settings);
    }

    // The early return keeps a null `refusal` away from find() below. A failing ASSERT leaves only
    // this helper, so the calling test goes on to its next check.
    void ExpectStatedOutcome(const DecodeOutcome& outcome) const {
        const VectorCase& c = GetParam();
        if (c.refusal == nullptr) {
            ASSERT_TRUE(outcome.accepted) << outcome.error;
            // Compared inside EXPECT_TRUE so that a mismatch does not print both binary strings.
            EXPECT_TRUE(outcome.output == target_) << "output differs from the target";
            return;
        }
        EXPECT_FALSE(outcome.accepted);
        EXPECT_EQ(outcome.failedAtFinish, c.refusedAtFinish);
        EXPECT_NE(outcome.error.find(c.refusal), std::string::npos) << outcome.error;
    }

    std::string source_;
    std::string delta_;
    std::string target_;
};

TEST_P(FixtureVectorsTest, WholeDeltaGivesStatedOutcome) { ExpectStatedOutcome(Decode(WholePieces())); }

TEST_P(FixtureVectorsTest, AnySplitGivesTheSameOutcome) {
    const DecodeOutcome whole = Decode(WholePieces());
    for (std::uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const DecodeOutcome split = Decode(RandomPieces(seed));
        ExpectStatedOutcome(split);
        // The table holds just a part of each message; this demands the same full text as the
        // undivided run gave, so a message may not depend on where the pieces end.
        EXPECT_EQ(split.error, whole.error);
    }
    SCOPED_TRACE("one byte at a time");
    const DecodeOutcome bytewise = Decode(OneBytePieces());
    ExpectStatedOutcome(bytewise);
    EXPECT_EQ(bytewise.error, whole.error);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FixtureVectorsTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<VectorCase>& caseInfo) {
                             // Test names must be unique within the suite, hence the suffix that
                             // tells the two case31 rows apart.
                             return std::string(caseInfo.param.name) +
                                    (caseInfo.param.allowVcdTarget ? "_vcd_target_allowed" : "");
                         });

}  // namespace
}  // namespace launcher::testing
