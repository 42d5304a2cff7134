/*
 * Builds the ends an extraction can have short of complete, and folds entry outcomes into one
 * result that keeps the first such end.
 */
#include "core/patch/archive/ExtractionOutcome.h"

#include <utility>

#include "core/trace/CallTrace.h"

namespace launcher {

ExtractionOutcome ExtractionOutcome::Failed(std::string entry, std::string reason) {
    TRACE_FUNCTION();
    return ExtractionOutcome{End::kFailed, std::move(entry), std::move(reason)};
}

ExtractionOutcome ExtractionOutcome::Canceled() {
    TRACE_FUNCTION();
    return ExtractionOutcome{End::kCanceled, {}, {}};
}

ExtractionOutcome ExtractionOutcome::NotOpened(std::string reason) {
    TRACE_FUNCTION();
    return ExtractionOutcome{End::kNotOpened, {}, std::move(reason)};
}

void ExtractionOutcome::Add(const ExtractionOutcome& entryOutcome) {
    TRACE_FUNCTION();
    // Once the end is not complete, later outcomes are dropped whole, so entry and reason stay a
    // matching pair.
    if (end == End::kComplete) *this = entryOutcome;
}

std::string ExtractionOutcome::Describe() const {
    TRACE_FUNCTION();
    return entry.empty() ? reason : entry + ": " + reason;
}

}  // namespace launcher
