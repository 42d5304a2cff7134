#pragma once
// The update server's short answers against the fresh signed release. The
// answers keep their place in the protocol, but what gets updated is what
// the release says: an answer may stop a run (unsupported, unreadable), never
// keep an installation behind the release or fetch what it does not list.

#include <optional>
#include <string>

#include "core/settings/LauncherSettings.h"

namespace launcher {

// What the server said about a pack, by the answer texts of the settings.
enum class PackAnswer { kActual, kUpdate, kCorrupted, kUnsupported, kNoVerdict, kUnknown };
PackAnswer ClassifyPackAnswer(const std::string& answer, const LauncherSettings& settings);

enum class PackRoute {
    kCurrent,        // nothing to do
    kOutdated,       // a patch if the release lists one, else the whole pack
    kWhole,          // the whole pack
    kNoVerdict,      // left as it is (only where the release lists no checksum)
    kUnsupported,    // the run stops: "UNSUPPORTED_ERROR_MSG"
    kUnknownAnswer,  // the run stops: "INTERNET_ERROR_MSG"
};

struct PackDecision {
    PackRoute route;
    bool contradictsRelease = false;  // the answer said otherwise; worth a log line
};

// `atNewest`: whether the pack's sampled checksum equals the one the release
// lists for its newest version; nullopt when the release lists none, and
// the answer alone decides.
PackDecision DecidePack(PackAnswer answer, std::optional<bool> atNewest);

struct VersionDecision {
    bool outdated = false;
    bool contradictsRelease = false;
};

// A launcher or client version question. `answerOutdated`: what the answer
// said (nullopt without one); `releaseOutdated`: whether the release lists
// another version to fetch (nullopt when it lists none, so nothing can be).
VersionDecision DecideVersion(std::optional<bool> answerOutdated, std::optional<bool> releaseOutdated);

}  // namespace launcher
