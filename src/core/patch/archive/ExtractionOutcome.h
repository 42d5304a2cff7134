#pragma once
// How an extraction ended. The stages move packs and resources into place
// only after a complete one, so every failure has to reach them instead of
// ending as a line on standard error.

#include <string>

namespace launcher {

struct ExtractionOutcome {
    enum class End {
        kComplete,   // every entry written and checked (refused names skipped)
        kCanceled,   // kExit from the trouble handler, or the progress callback asked to stop
        kFailed,     // an entry could not be written whole; see entry and reason
        kNotOpened,  // the archive could not be opened at all
    };

    End end = End::kComplete;
    std::string entry;   // the first entry that failed, as the archive names it
    std::string reason;  // why, in words for the error report

    static ExtractionOutcome Failed(std::string entry, std::string reason);
    static ExtractionOutcome Canceled();
    static ExtractionOutcome NotOpened(std::string reason);

    // True only for a complete extraction.
    explicit operator bool() const { return end == End::kComplete; }

    // Folds the outcome of one entry into the whole: the first failure is
    // kept, since later ones are mostly its consequences (a full disk).
    void Add(const ExtractionOutcome& entryOutcome);

    // "entry: reason", or the reason alone when no entry is to blame.
    std::string Describe() const;
};

}  // namespace launcher
