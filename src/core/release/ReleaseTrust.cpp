#include "core/release/ReleaseTrust.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <set>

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

// Which key raised a floor: "key:<K>" (game data under K, the floor for a
// server never used), "<server> key:<K>" (that server's releases signed by
// K), or "<server>" alone, as launchers before keys were recorded wrote it.
struct FloorEntry {
    std::string server;
    std::optional<std::string> key;
};

FloorEntry ParseFloorEntry(const std::string& id) {
    if (id.rfind(kKeyEntryPrefix, 0) == 0) return {{}, id.substr(std::strlen(kKeyEntryPrefix))};
    const std::string separator = std::string(" ") + kKeyEntryPrefix;
    const std::size_t at = id.find(separator);
    if (at == std::string::npos) return {id, std::nullopt};
    return {id.substr(0, at), id.substr(at + separator.size())};
}

std::string ServerEntry(const std::string& serverUrl, const std::string& key) {
    return serverUrl + " " + kKeyEntryPrefix + key;
}

// A floor raised only by keys no longer trusted (revoked, or successors
// that went with the key that named them) does not hold: whoever stole a
// key could otherwise throw the sequence forward once and keep every honest
// release out, the rotation that revokes the key included.
bool RaisedByUntrustedKey(const FloorEntry& entry, const std::set<std::string>& trusted) {
    return entry.key && trusted.count(*entry.key) == 0;
}

// The floor a server's release must reach: the highest this installation
// has accepted from that server; for a server never used before, the highest
// it took game data by under any key (a successor continues its
// predecessor's numbers), so that a publication replaced long ago cannot
// come back by way of a new server.
std::uint64_t Floor(const ReleaseSequences& sequences, const std::string& serverUrl,
                    const std::set<std::string>& trusted) {
    bool used = false;
    std::uint64_t serverFloor = 0, keyFloor = 0;
    for (const auto& [id, sequence] : sequences) {
        const FloorEntry entry = ParseFloorEntry(id);
        if (RaisedByUntrustedKey(entry, trusted)) continue;
        if (entry.server == serverUrl) {
            used = true;
            serverFloor = std::max(serverFloor, sequence);
        } else if (entry.server.empty()) {
            keyFloor = std::max(keyFloor, sequence);
        }
    }
    return used ? serverFloor : keyFloor;
}

// The floors after accepting `sequence` from `serverUrl` signed by
// `signers`: each signer's own, so that revoking one key later drops only
// what that key alone raised. A floor written before keys were recorded is
// folded into them (the accepted sequence reached it), and floors of keys
// no longer trusted go.
ReleaseSequences Raised(ReleaseSequences sequences, const std::string& serverUrl, std::uint64_t sequence,
                        const std::vector<std::string>& signers, bool gameData, const std::set<std::string>& trusted) {
    std::erase_if(sequences, [&](const auto& item) {
        const FloorEntry entry = ParseFloorEntry(item.first);
        return RaisedByUntrustedKey(entry, trusted) || (item.first == serverUrl && item.second <= sequence);
    });
    for (const std::string& key : signers) {
        std::uint64_t& server = sequences[ServerEntry(serverUrl, key)];
        server = std::max(server, sequence);
        if (!gameData) continue;
        std::uint64_t& ofKey = sequences[kKeyEntryPrefix + key];
        ofKey = std::max(ofKey, sequence);
    }
    return sequences;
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

// The signers the release does not revoke itself; at least one.
std::vector<std::string> SignersItKeeps(const std::string& serverUrl, const ReleaseManifest& manifest,
                                        std::vector<std::string> signers) {
    std::erase_if(signers, [&](const std::string& key) {
        return std::find(manifest.revokedKeys.begin(), manifest.revokedKeys.end(), key) != manifest.revokedKeys.end();
    });
    if (signers.empty()) throw ReleaseRefused("the release manifest of " + serverUrl + " revokes the key it is signed with");
    return signers;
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
    const std::vector<std::string> kept = SignersItKeeps(serverUrl, manifest, signers);
    if (manifest.server != serverUrl) {
        throw ReleaseRefused("the release manifest fetched from " + serverUrl + " was published for " +
                             manifest.server);
    }
    const std::int64_t now = Now(trust);
    if (manifest.expires <= now) {
        throw ReleaseRefused("the release manifest of " + serverUrl + " expired on " + FormatUtcTime(manifest.expires));
    }
    if (SequenceTooFarAhead(manifest.sequence, now)) {
        throw ReleaseRefused("the release manifest of " + serverUrl + " carries the sequence " +
                             std::to_string(manifest.sequence) + ", more than a year ahead of this computer's clock");
    }
    // What a trusted release says of keys is taken before its sequence is
    // weighed: a studio recovering from a stolen key announces its new key
    // in releases that the thief's thrown-forward floor still keeps out, and
    // only the revocation that follows, signed by the new key, lifts that
    // floor. Key changes only add up, so an older release replayed repeats
    // what was said already.
    const KeyRecord changedKeys = WithChanges(keys, {manifest.successorKeys, manifest.revokedKeys, kept});
    if (trust.record && changedKeys != keys && !SaveKeyRecord(keyFile, changedKeys)) {
        throw ReleaseRefused("cannot record the signing keys in " + keyFile.string());
    }
    const std::vector<std::string> trustedNow = ActiveKeys(SplitPublicKeys(trust.publicKeyBase64), changedKeys);
    const std::set<std::string> trusted(trustedNow.begin(), trustedNow.end());
    const ReleaseSequences sequences = LoadReleaseSequences(trust.sequenceFile);
    const std::uint64_t highest = Floor(sequences, serverUrl, trusted);
    if (manifest.sequence < highest) {
        throw ReleaseRefused("the release manifest of " + serverUrl + " is older (sequence " +
                             std::to_string(manifest.sequence) + ") than one already installed (" +
                             std::to_string(highest) + ")");
    }
    const ReleaseSequences raised =
        Raised(sequences, serverUrl, manifest.sequence, kept, trust.gameDataServer, trusted);
    if (raised != sequences && trust.record && !SaveReleaseSequences(trust.sequenceFile, raised)) {
        throw ReleaseRefused("cannot record the release sequence in " + trust.sequenceFile.string());
    }
    return manifest;
}

}  // namespace launcher
