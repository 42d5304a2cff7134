#include "core/release/ReleaseTrust.h"

#include <chrono>

#include "core/release/ReleaseSequences.h"
#include "core/release/SignatureVerifier.h"
#include "core/release/UtcTime.h"
#include "core/trace/CallTrace.h"

namespace launcher {
namespace {

std::int64_t Now(const ReleaseTrust& trust) {
    if (trust.now) return trust.now();
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

ReleaseManifest AcceptRelease(const std::string& serverUrl, const std::string& manifestBytes,
                              const std::string& signatureBytes, const ReleaseTrust& trust) {
    TRACE_FUNCTION();
    if (!VerifySignature(manifestBytes, signatureBytes, trust.publicKeyBase64)) {
        throw ReleaseRefused("the release manifest of " + serverUrl + " is not signed with this launcher's key");
    }
    ReleaseManifest manifest;
    try {
        manifest = ParseReleaseManifest(manifestBytes);
    } catch (const ReleaseManifestError& error) {
        throw ReleaseRefused(error.what());
    }
    if (manifest.expires <= Now(trust)) {
        throw ReleaseRefused("the release manifest of " + serverUrl + " expired on " + FormatUtcTime(manifest.expires));
    }
    ReleaseSequences sequences = LoadReleaseSequences(trust.sequenceFile);
    std::uint64_t& highest = sequences[serverUrl];
    if (manifest.sequence < highest) {
        throw ReleaseRefused("the release manifest of " + serverUrl + " is older (sequence " +
                             std::to_string(manifest.sequence) + ") than one already installed from there (" +
                             std::to_string(highest) + ")");
    }
    if (manifest.sequence > highest) {
        highest = manifest.sequence;
        if (!SaveReleaseSequences(trust.sequenceFile, sequences)) {
            throw ReleaseRefused("cannot record the release sequence in " + trust.sequenceFile.string());
        }
    }
    return manifest;
}

}  // namespace launcher
