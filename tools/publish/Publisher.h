#pragma once
// Turns two versions of the game into a publication the update server, or
// any static web server, serves:
//
//   OUT/manifest.xml                 what the update server answers (Manifest.h)
//   OUT/info/...                     the same answers as files (StaticAnswers.h)
//   OUT/settings/<lang>/settings.xml the launcher's settings file per language
//   OUT/<lang>/settings.xml          the same file where its URL points
//   OUT/seed/<pack>.<HEX8>.zip       the delta from the version with checksum HEX8
//   OUT/seed/<pack>.zip              the whole newest pack
//   OUT/patch/<archive>.torrent      one torrent per archive, web-seeded from seed/
//   OUT/patch/<executable>           launcher updater and client
//   OUT/tracker-whitelist.txt        the torrents' info-hashes, for a tracker's whitelist
//   OUT/release.xml[.sig]            the signed list of what launchers may fetch (ReleaseWriter.h)
//
// The publication is built beside OUT and replaces it in one step
// (StagedPublication.h): a publication that fails half-way leaves OUT as it
// was, and one that succeeds is never seen half made.

#include <functional>
#include <stdexcept>
#include <string>

#include "PublishOptions.h"

namespace launcher::publish {

class PublishError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using PublishLog = std::function<void(const std::string& line)>;

// Throws PublishError with a reason a publisher can act on (the one of the
// step that failed: manifest, zip, torrent, delta) and whether OUT changed.
// Long steps tell their progress through `log`; the last line sums up.
void Publish(const PublishOptions& options, const PublishLog& log);

// "resign": the current release, signed again with a later expiry.
void Resign(const PublishOptions& options, const PublishLog& log);

}  // namespace launcher::publish
