#pragma once
// The signed release manifest of the current update server, fetched and
// checked first in every run: the measure of every file downloaded from that
// server afterwards.

#include <optional>
#include <string>

#include "core/release/ReleaseTrust.h"
#include "core/update/UpdateRun.h"

namespace launcher {

class ReleaseStage {
public:
    explicit ReleaseStage(UpdateRun& run) : run_(run) {}

    // False when the server could not be reached (the state says failed or
    // cancelled); a refused manifest raises. A release in a newer major
    // format gives way to the one the publisher keeps for this launcher's
    // format, which can only update the launcher.
    bool LoadRelease();
    // After the launcher check: raises "LAUNCHER_TOO_OLD_MSG" on a release
    // kept for older launchers, which lists nothing but their updater.
    // A release kept for older launchers that brings none newer does not
    // excuse a main release whose signature no trusted key makes: that
    // refusal stands then, not "needs a newer launcher".
    void RequireCurrentFormat() const;
    // Raises when the release lists a pack the settings in use do not name:
    // settings older than the release (kept, or held back on the way) would
    // leave that pack behind and still end "ready".
    void RequireSettingsNameEveryPack() const;

private:
    struct SignedRelease {
        std::string manifest;
        std::string signature;
    };
    // The release file `name` and its signature ("<name>.sig"), or nullopt
    // when the server could not be reached.
    std::optional<SignedRelease> FetchSignedRelease(const std::string& name);
    // Raises "LAUNCHER_TOO_OLD_MSG" (with `reason`) when the server keeps no
    // release this launcher can read.
    bool LoadLegacyRelease(const ReleaseTrust& trust, const std::string& reason);
    bool LegacyReleaseOffered(const ReleaseTrust& trust) const;

    UpdateRun& run_;
    // Why the main release was refused for its signature, when the release
    // kept for older launchers stands in for it.
    std::string untrustedMainRelease_;
};

}  // namespace launcher
