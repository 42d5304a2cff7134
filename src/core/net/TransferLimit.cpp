/*
 * Gives a request either a deadline or a rate floor, never both.
 */
#include "core/net/TransferLimit.h"

#include "core/trace/CallTrace.h"

namespace launcher {

TransferLimit LimitFor(const HttpTimeouts& timeouts, std::uint64_t maxBytes) {
    TRACE_FUNCTION();
    if (maxBytes <= kShortAnswerMaxBytes) return {.deadline = timeouts.shortAnswer};
    if (maxBytes <= kDocumentMaxBytes) return {.deadline = timeouts.document};
    // The deadline left out stays zero, so none applies.
    return {.floorBytes = timeouts.floorBytes, .floorWindow = timeouts.floorWindow};
}

}  // namespace launcher
