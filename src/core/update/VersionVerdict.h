#pragma once
// The launcher's or the client's version, weighed by the server's answer and
// the signed release.

namespace launcher {

enum class VersionVerdict {
    kOutdated,  // the release lists a newer updater, or another client than the installed one
    kCurrent,
};

}  // namespace launcher
