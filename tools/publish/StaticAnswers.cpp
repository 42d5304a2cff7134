/*
 * Turns one manifest into a tree of answer files by putting sample questions to AnswerQuestion and
 * storing each reply as UTF-16LE. The old tree is removed first, then the version, pack and error
 * answers are written through WriteAnswer, which creates folders as it goes. Each "other" file
 * holds the reply to one question that stands for every value without a file of its own.
 */
#include "StaticAnswers.h"

#include <cstdio>
#include <string>
#include <system_error>

#include "Publisher.h"
#include "ServerAnswers.h"
#include "core/trace/CallTrace.h"
#include "platform/FileSystem.h"

namespace launcher::publish {
namespace fs = std::filesystem;

namespace {

constexpr const char* kOtherAnswer = "other";

void WriteAnswer(const fs::path& file, const Manifest& manifest, const std::string& query) {
    TRACE_FUNCTION();
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    if (ec || !platform::WriteFileAtomically(file, Utf16Le(AnswerQuestion(&manifest, query)))) {
        throw PublishError("cannot write the answer " + file.string());
    }
}

// A checksum the pack has no answer file for, to ask what "any other" gets.
std::string UnlistedChecksum(const PackRecord& pack) {
    TRACE_FUNCTION();
    // The loop ends because a pack lists finitely many checksums: with "00000000" as current and
    // "00000001" in patchedFrom, the result is "00000002".
    for (unsigned value = 0;; ++value) {
        char text[9];
        std::snprintf(text, sizeof text, "%08X", value);
        if (pack.current != text && !pack.patchedFrom.count(text)) return text;
    }
}

void WriteVersionAnswers(const fs::path& folder, const Manifest& manifest, const FourPartVersion& published,
                         const std::string& program) {
    TRACE_FUNCTION();
    WriteAnswer(folder / published.ToString(), manifest, published.ToString() + ";" + program);
    // The lowest version stands for all others: outdated, unless nothing is
    // published (0.0.0.0), when every version is current.
    WriteAnswer(folder / kOtherAnswer, manifest, "0.0.0.0;" + program);
}

}  // namespace

void WriteStaticAnswers(const Manifest& manifest, const fs::path& out) {
    TRACE_FUNCTION();
    const fs::path folder = out / kStaticAnswersFolder;
    // Without this, answers for versions or checksums the manifest no longer lists would stay
    // beside the new ones.
    if (!platform::RemoveTreeSilently(folder)) throw PublishError("cannot replace " + folder.string());
    WriteVersionAnswers(folder / "launcher", manifest, manifest.launcherVersion, "Launcher");
    WriteVersionAnswers(folder / "client", manifest, manifest.clientVersion, "Client");
    for (const PackRecord& pack : manifest.packs) {
        const fs::path packFolder = folder / "pack" / pack.name;
        WriteAnswer(packFolder / pack.current, manifest, "Pack;" + pack.name + ";" + pack.current);
        for (const std::string& from : pack.patchedFrom) {
            WriteAnswer(packFolder / from, manifest, "Pack;" + pack.name + ";" + from);
        }
        WriteAnswer(packFolder / kOtherAnswer, manifest, "Pack;" + pack.name + ";" + UnlistedChecksum(pack));
    }
    // The empty query has none of the forms asked above, so its reply can serve whatever fits none
    // of them.
    WriteAnswer(folder / "error", manifest, "");
}

}  // namespace launcher::publish
