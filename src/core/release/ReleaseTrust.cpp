#include "core/release/ReleaseTrust.h"

#include <algorithm>
#include <chrono>

#include "core/release/ReleaseSequences.h"
#include "core/release/SignatureVerifier.h"
#include "core/release/UtcTime.h"
#include "core/trace/CallTrace.h"

namespace launcher {
namespace {

constexpr const char* kKeyEntryPrefix = "key:";

std::int64_t Now(const ReleaseTrust& trust) {
    if (trust.now) return trust.now();
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The floor a server's release must reach: the highest this installation
// has accepted from that server; for a server never used before, the highest
// of any server it took game data from under the same key, so that a
// publication replaced long ago cannot come back by way of a new server.
std::uint64_t Floor(const ReleaseSequences& sequences, const std::string& serverUrl, const std::string& keyEntry) {
    auto server = sequences.find(serverUrl);
    if (server != sequences.end()) return server->second;
    auto key = sequences.find(keyEntry);
    return key == sequences.end() ? 0 : key->second;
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
    } catch (const ReleaseFormatTooNew& error) {
        throw ReleaseNeedsNewerLauncher(error.what());
    } catch (const ReleaseManifestError& error) {
        throw ReleaseRefused(error.what());
    }
    if (manifest.server != serverUrl) {
        throw ReleaseRefused("the release manifest fetched from " + serverUrl + " was published for " +
                             manifest.server);
    }
    if (manifest.expires <= Now(trust)) {
        throw ReleaseRefused("the release manifest of " + serverUrl + " expired on " + FormatUtcTime(manifest.expires));
    }
    ReleaseSequences sequences = LoadReleaseSequences(trust.sequenceFile);
    const std::string keyEntry = kKeyEntryPrefix + trust.publicKeyBase64;
    const std::uint64_t highest = Floor(sequences, serverUrl, keyEntry);
    if (manifest.sequence < highest) {
        throw ReleaseRefused("the release manifest of " + serverUrl + " is older (sequence " +
                             std::to_string(manifest.sequence) + ") than one already installed (" +
                             std::to_string(highest) + ")");
    }
    std::uint64_t& server = sequences[serverUrl];
    bool changed = manifest.sequence > server;
    server = std::max(server, manifest.sequence);
    if (trust.gameDataServer) {
        std::uint64_t& key = sequences[keyEntry];
        changed |= manifest.sequence > key;
        key = std::max(key, manifest.sequence);
    }
    if (changed) {
        if (!SaveReleaseSequences(trust.sequenceFile, sequences)) {
            throw ReleaseRefused("cannot record the release sequence in " + trust.sequenceFile.string());
        }
    }
    return manifest;
}

}  // namespace launcher
