// The progress lines of long publishing steps and the closing summary.

#include <gtest/gtest.h>

#include "PublicationSummary.h"
#include "StepProgress.h"

namespace launcher {
namespace {

// Feeds made-up amounts to StepProgress, and made-up totals to SummaryLine, and compares the text
// that comes out. The log callback collects lines in a vector, so silence can be checked as well
// as wording. The shortest time between lines is a parameter: zero takes the clock out of the
// first test, and an hour lets the second show its effect.
TEST(StepProgressTest, TellsEachTenthOnceAndTheEndWithItsTime) {
    std::vector<std::string> lines;
    const publish::StepProgress::Log log = [&](const std::string& line) { lines.push_back(line); };
    publish::StepProgress step(log, "pack data: making the delta", 1000, 100, std::chrono::milliseconds(0));
    // Of 1000, 50 is below the first tenth; 100 gives 10%; 150 and the step back to 120 add
    // nothing; 390 gives 30% with 20% skipped; 999 gives 90%. Reaching 1000 or overshooting it
    // stays silent, since the 100% line belongs to Finished.
    for (std::uint64_t done : {50, 100, 150, 120, 390, 999, 1000, 5000}) step.Reached(done);
    step.Finished();
    step.Finished();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "pack data: making the delta 10%");
    EXPECT_EQ(lines[1], "pack data: making the delta 30%");
    EXPECT_EQ(lines[2], "pack data: making the delta 90%");
    EXPECT_EQ(lines[3], "pack data: making the delta 100% (0.0 s)");
}

TEST(StepProgressTest, SmallStepsAndQuickTenthsSayNothing) {
    std::vector<std::string> lines;
    const publish::StepProgress::Log log = [&](const std::string& line) { lines.push_back(line); };
    // A total of 99 is just under the minimum of 100, so even the closing line is left out.
    publish::StepProgress small(log, "small", 99, 100, std::chrono::milliseconds(0));
    small.Reached(50);
    small.Finished();
    EXPECT_TRUE(lines.empty());
    publish::StepProgress quick(log, "quick", 1000, 100, std::chrono::hours(1));
    quick.Reached(500);
    quick.Finished();
    ASSERT_EQ(lines.size(), 1u);
    // Only the start is compared, because the time that follows varies from run to run.
    EXPECT_EQ(lines[0].rfind("quick 100% (", 0), 0u);
}

TEST(PublicationSummaryTest, SaysWhatTheDeltasSave) {
    publish::PublicationTotals totals;
    totals.packs = 3;
    totals.withDelta = 2;
    totals.unchanged = 1;
    // 3 MiB in place of 300 MiB is 1%, hence the 99.00% saved.
    totals.deltaArchiveBytes = 3 << 20;
    totals.wholeArchiveBytes = 300ull << 20;
    totals.publicationBytes = 5ull << 30;
    EXPECT_EQ(publish::SummaryLine(totals),
              "summary: 3 packs (2 with a delta, 1 unchanged, 0 without an older version); 2 deltas of 3.00 MiB in "
              "place of 300.0 MiB of whole packs: 99.00% less to download; the publication holds 5.00 GiB");
    totals.withDelta = 0;
    EXPECT_NE(publish::SummaryLine(totals).find("); no deltas; "), std::string::npos);
    EXPECT_EQ(publish::ByteCountText(1023), "1023 bytes");
}

}  // namespace
}  // namespace launcher
