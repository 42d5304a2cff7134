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
    void RequireCurrentFormat() const;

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
};

}  // namespace launcher
