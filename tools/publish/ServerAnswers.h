#pragma once
// The answers to the launcher's questions ("info.php?<query>"), the same
// whether the update server works them out per request or publish-update
// writes them down as files for a static web server (StaticAnswers.h):
//
//   "<a.b.c.d>;Launcher", "<a.b.c.d>;Client"  "1" when the version asked about
//        is the published one or newer, "0" when it is older;
//   "Pack;<name>;<HEX8>"  "ACTUAL!" for the pack's newest checksum,
//        "UPDATE!" for a checksum that has a delta, "CORRUPTED!" for any other;
//   anything else, a pack the publication does not have, or no readable
//        manifest: "ERROR!".
//
// The launcher reads the answer as UTF-16LE text.

#include <string>
#include <string_view>

#include "Manifest.h"

namespace launcher::publish {

inline constexpr const char* kAnswerActual = "ACTUAL!";
inline constexpr const char* kAnswerUpdate = "UPDATE!";
inline constexpr const char* kAnswerCorrupted = "CORRUPTED!";
inline constexpr const char* kAnswerError = "ERROR!";

// `manifest` is null when the publication's manifest could not be read.
std::string AnswerQuestion(const Manifest* manifest, std::string_view query);

// ASCII text as UTF-16LE bytes, without a byte-order mark.
std::string Utf16Le(std::string_view ascii);

}  // namespace launcher::publish
