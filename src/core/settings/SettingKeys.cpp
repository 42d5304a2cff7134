/*
 * Ties the name of each server setting to the LauncherSettings member that holds it, together with
 * the kind of check it gets, the place its file or folder ends up in and, for numbers, a lower
 * bound. One constant table serves both ways in: a walk over all rows in order, or a lookup of one
 * row by name. Row order counts, because when two changed values clash the checker puts back the
 * one in the later row. The member's type has to fit the kind, since the checker picks the variant
 * alternative by kind.
 */
#include "core/settings/SettingKeys.h"

#include <algorithm>

#include "core/trace/CallTrace.h"

namespace launcher {
namespace {

using K = SettingKind;
using P = SettingPlace;
using S = LauncherSettings;

// A checksum window of zero bytes could never finish a pack, so the fill size
// starts at one; the gap between windows may be zero.
const SettingKey kServerSettingKeys[] = {
    {"InfoUrl", &S::InfoUrl, K::kUrl, P::kNowhere},
    {"ProtoUrl", &S::ProtoUrl, K::kUrl, P::kNowhere},
    {"PatchStoreUrl", &S::PatchStoreUrl, K::kUrl, P::kNowhere},
    {"PackFolder", &S::PackFolder, K::kFolder, P::kProgramFolder},
    {"GameFolder", &S::GameFolder, K::kFolder, P::kProgramFolder},
    {"TempFolder", &S::TempFolder, K::kFolder, P::kProgramFolder},
    {"TrackerUrl", &S::TrackerUrl, K::kUrl, P::kNowhere},
    {"ZipExt", &S::ZipExt, K::kExtension, P::kTempFolder},
    {"SoExt", &S::SoExt, K::kExtension, P::kPackFolder},
    {"PatchExt", &S::PatchExt, K::kExtension, P::kTempFolder},
    {"BackupExt", &S::BackupExt, K::kExtension, P::kNowhere},
    {"PatchedExt", &S::PatchedExt, K::kExtension, P::kTempFolder},
    {"TorrentExt", &S::TorrentExt, K::kExtension, P::kTempFolder},
    {"PackAdlerVoidSize", &S::PackAdlerVoidSize, K::kNumber, P::kNowhere, 0},
    {"PackAdlerFillSize", &S::PackAdlerFillSize, K::kNumber, P::kNowhere, 1},
    {"UpdateCommand", &S::UpdateCommand, K::kCommand, P::kNowhere},
    {"UpdaterFilename", &S::UpdaterFilename, K::kFileName, P::kProgramFolder},
    {"LauncherFilename", &S::LauncherFilename, K::kFileName, P::kProgramFolder},
    {"GameFilename", &S::GameFilename, K::kFileName, P::kGameFolder},
    {"ResumeDataFilename", &S::ResumeDataFilename, K::kFileName, P::kTempFolder},
    {"CorruptedFilename", &S::CorruptedFilename, K::kFileName, P::kGameFolder},
    {"GamePacksNames", &S::GamePacksNames, K::kPackNames, P::kPackFolder},
    {"ResourcesPack", &S::ResourcesPack, K::kPackName, P::kPackFolder},
    {"UpdateAnswerActual", &S::UpdateAnswerActual, K::kAnswer, P::kNowhere},
    {"UpdateAnswerUpdate", &S::UpdateAnswerUpdate, K::kAnswer, P::kNowhere},
    {"UpdateAnswerUnsupported", &S::UpdateAnswerUnsupported, K::kAnswer, P::kNowhere},
    {"UpdateAnswerCorrupted", &S::UpdateAnswerCorrupted, K::kAnswer, P::kNowhere},
    {"UpdateAnswerError", &S::UpdateAnswerError, K::kAnswer, P::kNowhere},
};

}  // namespace

// The span views a static array, so pointers to its rows, which the checker collects in its lists,
// stay valid while the program runs.
std::span<const SettingKey> ServerSettingKeys() { return kServerSettingKeys; }

// The comparison is exact and case-sensitive: "ZipExt" finds its row, "zipext" gives nullptr. The
// checker dereferences the results for "UpdaterFilename" and "ResourcesPack" without a test, so
// those two rows must stay.
const SettingKey* FindSettingKey(std::string_view name) {
    TRACE_FUNCTION();
    auto found = std::find_if(std::begin(kServerSettingKeys), std::end(kServerSettingKeys),
                              [name](const SettingKey& key) { return key.name == name; });
    return found == std::end(kServerSettingKeys) ? nullptr : &*found;
}

}  // namespace launcher
