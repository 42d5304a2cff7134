#pragma once
// How long one request may take, sized to what it fetches. Internal to the
// net module.

#include <chrono>
#include <cstdint>

#include "core/net/Http.h"

namespace launcher {

// A request ends when its deadline passes (a zero deadline: none) or when it
// receives less than `floorBytes` in any `floorWindow` (a zero window: none).
struct TransferLimit {
    std::chrono::milliseconds deadline{0};
    std::uint64_t floorBytes = 0;
    std::chrono::milliseconds floorWindow{0};
};

// The limit of a request whose answer is at most `maxBytes` long: a short
// answer's deadline up to kShortAnswerMaxBytes, a document's up to
// kDocumentMaxBytes, the download rate floor beyond (files of any size must
// not have to arrive within a fixed time).
TransferLimit LimitFor(const HttpTimeouts& timeouts, std::uint64_t maxBytes);

}  // namespace launcher
