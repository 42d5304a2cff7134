/*
 * Works out the answer to one query from the manifest alone. AnswerQuestion splits the query,
 * picks the kind of question by field count and an exact keyword, and falls through to the error
 * answer. Widening the text with Utf16Le is left to the caller.
 */
#include "ServerAnswers.h"

#include <vector>

#include "core/trace/CallTrace.h"

namespace launcher::publish {
namespace {

// The fields are views into the query and must not outlive it. Empty ones are kept: "a;;b" gives
// three fields, an empty query one.
std::vector<std::string_view> Fields(std::string_view query) {
    TRACE_FUNCTION();
    std::vector<std::string_view> fields;
    for (;;) {
        auto separator = query.find(';');
        fields.push_back(query.substr(0, separator));
        if (separator == std::string_view::npos) return fields;
        query.remove_prefix(separator + 1);
    }
}

std::string VersionAnswer(const FourPartVersion& published, std::string_view asked) {
    TRACE_FUNCTION();
    auto version = FourPartVersion::Parse(asked);
    if (!version) return kAnswerError;
    return *version >= published ? "1" : "0";
}

std::string PackAnswer(const Manifest& manifest, std::string_view name, std::string_view checksum) {
    TRACE_FUNCTION();
    if (!IsChecksumText(checksum)) return kAnswerError;
    const PackRecord* pack = manifest.Find(name);
    if (!pack) return kAnswerError;
    // Tested before the patches, so a checksum that is both current and patched from counts as up
    // to date.
    if (pack->current == checksum) return kAnswerActual;
    if (pack->patchedFrom.count(std::string(checksum))) return kAnswerUpdate;
    return kAnswerCorrupted;
}

}  // namespace

std::string AnswerQuestion(const Manifest* manifest, std::string_view query) {
    TRACE_FUNCTION();
    if (!manifest) return kAnswerError;
    std::vector<std::string_view> fields = Fields(query);
    if (fields.size() == 2 && fields[1] == "Launcher") return VersionAnswer(manifest->launcherVersion, fields[0]);
    if (fields.size() == 2 && fields[1] == "Client") return VersionAnswer(manifest->clientVersion, fields[0]);
    if (fields.size() == 3 && fields[0] == "Pack") return PackAnswer(*manifest, fields[1], fields[2]);
    return kAnswerError;
}

// Correct for ASCII only, since each byte simply gets a zero after it: "OK" becomes 4F 00 4B 00.
std::string Utf16Le(std::string_view ascii) {
    TRACE_FUNCTION();
    std::string bytes;
    bytes.reserve(ascii.size() * 2);
    for (char c : ascii) {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

}  // namespace launcher::publish
