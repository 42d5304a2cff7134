#include "core/release/ReleaseTrust.h"

#include <algorithm>
#include <chrono>

#include "core/release/ReleaseSequences.h"
#include "core/release/SignatureVerifier.h"
#include "core/release/TrustedKeys.h"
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
// it took game data by under any key (a successor continues its
// predecessor's numbers), so that a publication replaced long ago cannot
// come back by way of a new server.
std::uint64_t Floor(const ReleaseSequences& sequences, const std::string& serverUrl) {
    auto server = sequences.find(serverUrl);
    if (server != sequences.end()) return server->second;
    std::uint64_t floor = 0;
    for (const auto& [id, sequence] : sequences) {
        if (id.rfind(kKeyEntryPrefix, 0) == 0) floor = std::max(floor, sequence);
    }
    return floor;
}

// The keys that signed the release, less those it revokes itself: a
// release cannot vouch for its own revocation.
std::vector<std::string> Signers(const std::string& serverUrl, const std::string& manifestBytes,
                                 const std::string& signatureBytes, const std::vector<std::string>& trusted) {
    std::vector<std::string> signers = SigningKeys(manifestBytes, signatureBytes, trusted);
    if (signers.empty()) {
        throw ReleaseUntrustedSignature("the release manifest of " + serverUrl +
                                        " is not signed with this launcher's key");
    }
    return signers;
}

void RequireASignerItKeeps(const std::string& serverUrl, const ReleaseManifest& manifest,
                           const std::vector<std::string>& signers) {
    bool kept = std::any_of(signers.begin(), signers.end(), [&](const std::string& key) {
        return std::find(manifest.revokedKeys.begin(), manifest.revokedKeys.end(), key) == manifest.revokedKeys.end();
    });
    if (!kept) throw ReleaseRefused("the release manifest of " + serverUrl + " revokes the key it is signed with");
}

}  // namespace

ReleaseIdentity BuiltInReleaseIdentity() { return ReleaseIdentity{BuiltInUpdatePublicKey(), kReleaseFormatMajor}; }

ReleaseManifest AcceptRelease(const std::string& serverUrl, const std::string& manifestBytes,
                              const std::string& signatureBytes, const ReleaseTrust& trust) {
    TRACE_FUNCTION();
    const std::filesystem::path keyFile = trust.sequenceFile.parent_path() / kTrustedKeysFileName;
    const KeyRecord keys = LoadKeyRecord(keyFile);
    const std::vector<std::string> signers =
        Signers(serverUrl, manifestBytes, signatureBytes, ActiveKeys(SplitPublicKeys(trust.publicKeyBase64), keys));
    ReleaseManifest manifest;
    try {
        manifest = ParseReleaseManifest(manifestBytes, trust.formatMajor);
    } catch (const ReleaseFormatTooNew& error) {
        throw ReleaseNeedsNewerLauncher(error.what());
    } catch (const ReleaseManifestError& error) {
        throw ReleaseRefused(error.what());
    }
    RequireASignerItKeeps(serverUrl, manifest, signers);
    if (manifest.server != serverUrl) {
        throw ReleaseRefused("the release manifest fetched from " + serverUrl + " was published for " +
                             manifest.server);
    }
    if (manifest.expires <= Now(trust)) {
        throw ReleaseRefused("the release manifest of " + serverUrl + " expired on " + FormatUtcTime(manifest.expires));
    }
    ReleaseSequences sequences = LoadReleaseSequences(trust.sequenceFile);
    const std::string keyEntry = kKeyEntryPrefix + signers.front();
    const std::uint64_t highest = Floor(sequences, serverUrl);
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
    if (changed && trust.record) {
        if (!SaveReleaseSequences(trust.sequenceFile, sequences)) {
            throw ReleaseRefused("cannot record the release sequence in " + trust.sequenceFile.string());
        }
    }
    const KeyRecord changedKeys = WithChanges(keys, manifest.successorKeys, manifest.revokedKeys);
    if (trust.record && changedKeys != keys && !SaveKeyRecord(keyFile, changedKeys)) {
        throw ReleaseRefused("cannot record the signing keys in " + keyFile.string());
    }
    return manifest;
}

}  // namespace launcher
