#pragma once
// Whether a downloaded release manifest may be trusted: one of its
// signatures verifies under a trusted key (built in, or named a successor by
// a release accepted before, and not revoked since), it was published for the server it was
// fetched from, it has not expired, and its sequence number is not lower
// than the highest one this installation has accepted from that server (an
// equal one is the same publication fetched again) or, from a server it has
// never used, than the highest one it took game data by under the same key.
// Accepting a manifest records its sequence number, so an older publication
// replayed later, or served by another server, is refused, and the keys it
// names as successors or revoked (TrustedKeys.txt beside the sequence file).
// Each floor remembers the keys that signed the release that raised it, and
// a floor raised only by keys no longer trusted (revoked, by the release
// being checked too, or successors that went with them) no longer holds: a stolen key cannot throw the sequence forward for
// good. The keys a trusted release names are recorded even when its
// sequence is refused, so that the studio's new key reaches an installation
// that a thief's thrown-forward release reached first. A sequence more than
// a year ahead of the clock is refused outright.
//
// The floor is not shared by every server once they are in use: the
// settings server and the game-data server differ after a studio moves its
// players, and each is signed again on its own schedule, so a shared floor
// would refuse whichever was signed less recently.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

#include "core/release/ReleaseManifest.h"

namespace launcher {

// The file in the program folder that keeps the highest sequence number
// accepted per server and, for servers used for the first time, per key.
inline constexpr const char* kReleaseSequenceFileName = "ReleaseSequences.txt";

class ReleaseRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// No signature by a key this launcher trusts. The server may still keep a
// release for launchers of this format (LegacyReleaseName), signed with an
// older key, that offers the updater.
class ReleaseUntrustedSignature : public ReleaseRefused {
public:
    using ReleaseRefused::ReleaseRefused;
};

// Signed with a trusted key, but in a major format newer than this launcher
// reads; nothing is recorded. The publisher's release for this launcher's
// major version (LegacyReleaseName) may still offer the updater.
class ReleaseNeedsNewerLauncher : public ReleaseRefused {
public:
    using ReleaseRefused::ReleaseRefused;
};

struct ReleaseTrust {
    std::string publicKeyBase64;  // the built-in keys, separated by commas
    std::filesystem::path sequenceFile;
    std::function<std::int64_t()> now;  // seconds since 1970; the system clock when empty
    // The update worker's release (game data, launcher, client) raises the
    // key's floor; the settings file's check does not.
    bool gameDataServer = true;
    // The major release format this launcher reads.
    int formatMajor = kReleaseFormatMajor;
    // Whether accepting the release records its sequence number and the
    // keys it names. The news view checks releases beside the worker, which
    // records what it accepts; two writers of one file could lose a floor.
    bool record = true;
};

// What a launcher build trusts and reads: its keys (base64 DER, separated
// by commas) and its release format. A build made to follow a studio's move
// to new ones carries others than the configured defaults.
struct ReleaseIdentity {
    std::string publicKeys;
    int formatMajor = kReleaseFormatMajor;
};
ReleaseIdentity BuiltInReleaseIdentity();

// Throws ReleaseRefused with the reason (for the error report) when the
// manifest must not be used; nothing is recorded then.
ReleaseManifest AcceptRelease(const std::string& serverUrl, const std::string& manifestBytes,
                              const std::string& signatureBytes, const ReleaseTrust& trust);

}  // namespace launcher
