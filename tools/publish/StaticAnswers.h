#pragma once
// The answers to the launcher's questions written down as files, so that any
// static web server or CDN can answer them (deploy/nginx/launcher.conf maps
// "info.php?<query>" onto them):
//
//   OUT/info/launcher/<a.b.c.d>  the answer for the published launcher version
//   OUT/info/launcher/other      the answer for every other version
//   OUT/info/client/<a.b.c.d>    the same for the client
//   OUT/info/client/other
//   OUT/info/pack/<name>/<HEX8>  the answer for the pack's newest checksum and
//                                for each checksum that has a delta
//   OUT/info/pack/<name>/other   the answer for any other checksum
//   OUT/info/error               the answer to anything else
//
// Every file holds exactly the bytes the update server sends for that
// question (ServerAnswers.h), UTF-16LE. Only a version newer than the
// published one cannot be written down: the update server calls it current,
// the files call it outdated like any other version.

#include <filesystem>

#include "Manifest.h"

namespace launcher::publish {

inline constexpr const char* kStaticAnswersFolder = "info";

// Replaces OUT/info with the answers of `manifest`. Throws PublishError.
void WriteStaticAnswers(const Manifest& manifest, const std::filesystem::path& out);

}  // namespace launcher::publish
