#pragma once
// Whether a downloaded release manifest may be trusted: its signature
// verifies under the built-in key, it has not expired, and its sequence
// number is not lower than the highest one this installation has accepted
// from the same server (an equal one is the same publication fetched again).
// Accepting a manifest records its sequence number, so an older publication
// replayed later is refused.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

#include "core/release/ReleaseManifest.h"

namespace launcher {

// The file in the program folder that keeps the highest sequence number
// accepted per server.
inline constexpr const char* kReleaseSequenceFileName = "ReleaseSequences.txt";

class ReleaseRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ReleaseTrust {
    std::string publicKeyBase64;
    std::filesystem::path sequenceFile;
    std::function<std::int64_t()> now;  // seconds since 1970; the system clock when empty
};

// Throws ReleaseRefused with the reason (for the error report) when the
// manifest must not be used; nothing is recorded then.
ReleaseManifest AcceptRelease(const std::string& serverUrl, const std::string& manifestBytes,
                              const std::string& signatureBytes, const ReleaseTrust& trust);

}  // namespace launcher
