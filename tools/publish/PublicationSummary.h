#pragma once
// What a publication amounts to, told at its end: how many packs changed,
// and what the deltas save players against downloading those packs whole.

#include <cstdint>
#include <string>

namespace launcher::publish {

struct PublicationTotals {
    int packs = 0;
    int unchanged = 0;                    // the same bytes as in the old version
    int withDelta = 0;                    // changed, with a delta from the old version
    int withoutOlder = 0;                 // no old version to make a delta from
    std::uint64_t deltaArchiveBytes = 0;  // the delta archives written
    std::uint64_t wholeArchiveBytes = 0;  // the whole-pack archives of the same packs
    std::uint64_t publicationBytes = 0;   // everything the publication holds
};

// "1.5 KiB", "40.0 MiB", "1.02 GiB"
std::string ByteCountText(std::uint64_t bytes);

std::string SummaryLine(const PublicationTotals& totals);

}  // namespace launcher::publish
