#pragma once
// Turns two versions of the game into a publication the update server serves:
//
//   OUT/manifest.xml                 what the server answers (Manifest.h)
//   OUT/settings/<lang>/settings.xml the launcher's settings file per language
//   OUT/seed/<pack>.<HEX8>.zip       the delta from the version with checksum HEX8
//   OUT/seed/<pack>.zip              the whole newest pack
//   OUT/patch/<archive>.torrent      one torrent per archive, web-seeded from seed/
//   OUT/patch/<executable>           launcher updater and client
//   OUT/release.xml[.sig]            the signed list of what launchers may fetch (ReleaseWriter.h)
//
// The manifests are written last, so a publication that fails half-way keeps
// answering as before.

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

// Throws PublishError (or the error of the step that failed: manifest, zip,
// torrent, delta) with a reason a publisher can act on.
void Publish(const PublishOptions& options, const PublishLog& log);

// "resign": the current release, signed again with a later expiry.
void Resign(const PublishOptions& options, const PublishLog& log);

}  // namespace launcher::publish
