/*
 * Turns the totals of a finished publication into one line of text for the person running the
 * tool. SummaryLine puts the counts, the saving and the sizes together and has ByteCountText
 * format each size.
 */
#include "PublicationSummary.h"

#include <cstdio>
#include <iterator>

#include "core/trace/CallTrace.h"

namespace launcher::publish {

std::string ByteCountText(std::uint64_t bytes) {
    TRACE_FUNCTION();
    static const char* const kUnits[] = {"KiB", "MiB", "GiB", "TiB"};
    if (bytes < 1024) return std::to_string(bytes) + " bytes";
    // The first division happens here, so unit 0 is already KiB: 1536 gives "1.50 KiB" and
    // 41943040 gives "40.0 MiB".
    double value = static_cast<double>(bytes) / 1024;
    std::size_t unit = 0;
    // The second condition stops at the last unit, so larger sizes stay in TiB with a growing
    // number.
    while (value >= 1024 && unit + 1 < std::size(kUnits)) {
        value /= 1024;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, value < 10 ? "%.2f %s" : "%.1f %s", value, kUnits[unit]);
    return text;
}

std::string SummaryLine(const PublicationTotals& totals) {
    TRACE_FUNCTION();
    std::string line = "summary: " + std::to_string(totals.packs) + " packs (" + std::to_string(totals.withDelta) +
                       " with a delta, " + std::to_string(totals.unchanged) + " unchanged, " +
                       std::to_string(totals.withoutOlder) + " without an older version); ";
    if (totals.withDelta == 0) {
        line += "no deltas";
    } else {
        char saved[32];
        // The share saved: 25 MiB of deltas for 100 MiB of whole archives gives "75.00%". A total
        // of zero is caught first, as it would be divided by.
        const double share = totals.wholeArchiveBytes == 0
                                 ? 0.0
                                 : 100.0 * (1.0 - static_cast<double>(totals.deltaArchiveBytes) /
                                                      static_cast<double>(totals.wholeArchiveBytes));
        std::snprintf(saved, sizeof saved, "%.2f%%", share);
        line += std::to_string(totals.withDelta) + (totals.withDelta == 1 ? " delta of " : " deltas of ") +
                ByteCountText(totals.deltaArchiveBytes) + " in place of " + ByteCountText(totals.wholeArchiveBytes) +
                " of whole packs: " + saved + " less to download";
    }
    return line + "; the publication holds " + ByteCountText(totals.publicationBytes);
}

}  // namespace launcher::publish
