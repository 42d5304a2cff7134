/*
 * Sorts the packs into those to patch, those to fetch whole and those to leave alone. The
 * corrupted list and the checksum pass come first: listed and missing packs enter the corrupted
 * set and are skipped later, and the others get the checksum the server is asked about. Each
 * verdict then cleans the pack's files in the temporary folder and may put it into the run's
 * outdated or corrupted set, from which the download and install steps work. Starting checksums
 * are remembered across passes until StartPasses, so a pack that makes no progress stops the run.
 */
#include "core/update/PackCheckStage.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <stdexcept>

#include "core/locale/Localizer.h"
#include "core/net/Http.h"
#include "core/protocol/SampledAdler32.h"
#include "core/protocol/ServerQuestions.h"
#include "core/status/ProgressText.h"
#include "core/status/UpdateStatus.h"
#include "core/status/UserQuestion.h"
#include "core/torrent/TorrentSession.h"
#include "core/trace/CallTrace.h"
#include "core/trace/ErrorReport.h"
#include "core/update/ReleaseDecisions.h"
#include "core/update/StageError.h"
#include "core/update/StageErrorCodes.h"
#include "platform/FileSystem.h"

namespace launcher {
namespace fs = std::filesystem;
namespace codes = stage_codes;

namespace {

std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// A pack file that cannot be read. Not a report of its own: the player is
// asked first, and a retry that works leaves no error behind.
class PackUnreadable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The name of a file in the temporary folder up to its first dot.
std::string StemToFirstDot(const std::string& fileName) { return fileName.substr(0, fileName.find('.')); }

}  // namespace

// Lines match the usable pack names in any case, but the name goes in as the settings spell it,
// because the set is searched by exact text. A line that names no usable pack is ignored.
void PackCheckStage::LoadCorruptedList() {
    TRACE_FUNCTION();
    const LauncherSettings& settings = run_.Settings();
    fs::path list = platform::JoinSetting(run_.WorkingFolder(), settings.GameFolder, settings.CorruptedFilename);
    if (!platform::Exists(list)) return;
    std::ifstream file(list);
    if (!file) throw StageError("FILEACCESS_ERROR_MSG", codes::kCorruptedListUnopened);
    std::vector<std::string> packs = run_.UsablePackNames();
    std::string line;
    while (std::getline(file, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::string wanted = Upper(line);
        auto match =
            std::find_if(packs.begin(), packs.end(), [&](const std::string& pack) { return Upper(pack) == wanted; });
        if (match != packs.end()) run_.corrupted.insert(*match);
    }
    // getline stops alike at the end of the file and on a read error; only the error sets badbit,
    // and half a list must not pass for a whole one.
    if (file.bad()) throw StageError("FILEACCESS_ERROR_MSG", codes::kCorruptedListUnread);
}

void PackCheckStage::DeleteCorruptedList() {
    TRACE_FUNCTION();
    const LauncherSettings& settings = run_.Settings();
    fs::path list = platform::JoinSetting(run_.WorkingFolder(), settings.GameFolder, settings.CorruptedFilename);
    if (platform::Exists(list) && !platform::ClearReadOnlyAndDelete(list)) {
        throw StageError("FILEACCESS_ERROR_MSG", codes::kCorruptedListNotDeleted);
    }
}

DialogResult PackCheckStage::AskAboutPackFile(const fs::path& path, int code) {
    TRACE_FUNCTION();
    std::string message =
        getL("FILEACCESS_ERROR_MSG") + FileLineText(codes::kPackDialogSource, code) + "\r\n" + path.string();
    return run_.ShowMessageDialog(getL("Error"), message);
}

// Goes over the packs twice: first to add up their sizes, so the percentage has its total from the
// start, then to read them. Exit in the dialog sets UPDATE_CANCELED and returns without throwing,
// so the caller must test for a canceled run before it uses the checksums.
void PackCheckStage::CalculateClientAdler32() {
    TRACE_FUNCTION();
    run_.SetState(CLIENT_CHECKING, 0);
    checkTotal_ = 0;
    checkDone_ = 0;
    std::vector<std::string> packs = run_.UsablePackNames();
    for (const std::string& name : packs) {
        if (auto size = platform::FileSize(run_.PackFile(name))) {
            checkTotal_ += *size;
        } else {
            run_.corrupted.insert(name);
        }
    }
    for (const std::string& name : packs) {
        if (run_.corrupted.count(name)) continue;
        for (;;) {
            try {
                CalcPackAdler32(name);
                break;
            } catch (const PackUnreadable&) {
                if (AskAboutPackFile(run_.PackFile(name), codes::kPackUnreadableDialog) != kDialogRetry) {
                    run_.SetState(UPDATE_CANCELED, -1);
                    return;
                }
            }
        }
        // A cancel ends the sampling without an error, and CalcPackAdler32 still stores the value
        // reached; throwing here keeps that value from being used.
        run_.ThrowIfCanceled();
    }
}

// The map changes only after the file was read: when PackUnreadable is thrown, an earlier entry
// stays as it was.
void PackCheckStage::CalcPackAdler32(const std::string& name) {
    TRACE_FUNCTION();
    std::uint32_t value = 0;
    CalcFileAdler32(run_.PackFile(name), value);
    run_.checksums[name] = value;
}

void PackCheckStage::CalcFileAdler32(const fs::path& path, std::uint32_t& adler) {
    TRACE_FUNCTION();
    auto progress = [this](std::uint32_t bytes, bool& stop) {
        checkDone_ += bytes;
        run_.SetStateProgress(Percent(static_cast<std::int64_t>(checkDone_), static_cast<std::int64_t>(checkTotal_)));
        stop = run_.IsCanceled();
    };
    const LauncherSettings& settings = run_.Settings();
    SampledAdler32Result result = SampledAdler32(path, adler, settings.PackAdlerFillSize, settings.PackAdlerVoidSize,
                                                 platform::VolumeBlockSize(path), progress);
    // A stop asked for by the callback is no read failure, so it must not bring up the dialog.
    if (!result.ok && !result.stopped) {
        throw PackUnreadable(path.string());
    }
    adler = result.adler;
}

// True means that neither set holds a pack. A pack without a verdict enters neither, so the result
// is also true when the server gave no answer at all.
bool PackCheckStage::CheckPacksActuality() {
    TRACE_FUNCTION();
    const LauncherSettings& settings = run_.Settings();
    try {
        // Listed once for all packs: a listing per pack grows with the
        // square of the packs, as the folder keeps files of each.
        std::map<std::string, std::vector<fs::path>> tempFiles = TempFilesByPack();
        for (const std::string& name : run_.UsablePackNames()) {
            if (!run_.corrupted.count(name)) {
                const std::vector<fs::path>& files = tempFiles[name];
                switch (CheckPackTopicality(name)) {
                case PackVerdict::kCurrent:
                    DeleteFiles(files, {run_.ChecksumText(name), name + settings.ZipExt, name + settings.TorrentExt});
                    break;
                case PackVerdict::kPatch:
                    // Comes before the deletion, so a pack that is stuck raises while its files
                    // are still there.
                    NoteUpdateStart(name);
                    // The patch's archive and torrent carry the checksum in their names: a
                    // download begun for this version stays, and those for other versions go.
                    DeleteFiles(files, {run_.ChecksumText(name)});
                    run_.outdated.insert(name);
                    break;
                case PackVerdict::kWhole:
                    NoteUpdateStart(name);
                    DeleteFiles(files, {"000000", name + settings.ZipExt});
                    run_.corrupted.insert(name);
                    break;
                case PackVerdict::kNoAnswer: break;
                }
            }
            run_.ThrowIfCanceled();
        }
    } catch (const LauncherError&) {
        // Already reported with its own message; raising again here would
        // leave the player a report without one.
        throw;
    } catch (const std::exception&) {
        throw StageError("FILEACCESS_ERROR_MSG", codes::kPackVerdictsFailed);
    }
    return run_.outdated.empty() && run_.corrupted.empty();
}

PackVerdict PackCheckStage::CheckPackTopicality(const std::string& name) {
    TRACE_FUNCTION();
    const LauncherSettings& settings = run_.Settings();
    // Needs the checksum pass to have run: for a pack without an entry, operator[] would insert 0
    // and ask about that.
    std::string url = PackQuestion(settings.currentUpdateUrl, settings.InfoUrl, name, run_.checksums[name]);
    std::optional<std::string> asked = run_.AskServer(url);
    if (!asked) {
        return PackVerdict::kNoAnswer;
    }
    const std::optional<ReleaseManifest>& release = run_.Release();
    const ReleasePack* listed = release ? release->FindPack(name) : nullptr;
    // Empty when the release lists no checksum for the pack, otherwise whether the pack is at the
    // newest one. PatchOrWhole gets has_value() and not the value, as it asks who decides, not
    // what was decided.
    std::optional<bool> atNewest;
    if (listed && listed->checksum) atNewest = *listed->checksum == run_.checksums[name];
    PackDecision decision = DecidePack(ClassifyPackAnswer(*asked, settings), atNewest);
    if (decision.contradictsRelease) {
        // Dereferencing `listed` relies on DecidePack reporting a contradiction only when
        // `atNewest` was set, which implies a listed checksum.
        run_.NoteContradiction(
            "pack " + name, *asked,
            "newest checksum " + ChecksumHex(*listed->checksum) + ", this pack " + run_.ChecksumText(name));
    }
    switch (decision.route) {
    case PackRoute::kCurrent: return PackVerdict::kCurrent;
    case PackRoute::kOutdated: return PatchOrWhole(name, atNewest.has_value());
    case PackRoute::kWhole: return PackVerdict::kWhole;
    case PackRoute::kNoVerdict: return PackVerdict::kNoAnswer;
    case PackRoute::kUnsupported: throw StageError("UNSUPPORTED_ERROR_MSG", codes::kPackUnsupported);
    case PackRoute::kUnknownAnswer: break;
    }
    throw StageError("INTERNET_ERROR_MSG", codes::kPackAnswerUnknown);
}

// `releaseDecides` requires a release; CheckPackTopicality passes true only after finding the
// pack's checksum in one. Without it, the local look for the torrent comes first and can save the
// request.
PackVerdict PackCheckStage::PatchOrWhole(const std::string& name, bool releaseDecides) {
    TRACE_FUNCTION();
    const LauncherSettings& settings = run_.Settings();
    std::string torrent = name + "." + run_.ChecksumText(name) + settings.TorrentExt;
    if (releaseDecides) {
        // A patch exists exactly when the release lists its torrent.
        return run_.Release()->FindAs(settings.PatchStoreUrl + torrent, ReleaseRole::kTorrent) ? PackVerdict::kPatch
                                                                                              : PackVerdict::kWhole;
    }
    // The patch is fetched when its torrent is already here or the patch
    // store has it; otherwise the pack comes whole.
    if (platform::Exists(run_.InTemp(torrent))) {
        return PackVerdict::kPatch;
    }
    // Every status other than 200 counts as no patch and leads to the whole pack, not to an error.
    const bool patchStored =
        HeadStatus(settings.currentUpdateUrl + settings.PatchStoreUrl + torrent, run_.RequestLimits()) == 200;
    return patchStored ? PackVerdict::kPatch : PackVerdict::kWhole;
}

// insert().second is false for a checksum already in the pack's set. Starting from A and then from
// B passes; starting from A again, at once or after B, raises. This keeps the passes from
// repeating without end.
void PackCheckStage::NoteUpdateStart(const std::string& name) {
    TRACE_FUNCTION();
    if (!updateStarts_[name].insert(run_.checksums[name]).second) {
        throw StageError(
            "UPDATE_ERROR_MSG", codes::kPackUpdateStuck,
            "pack " + name + " is still at checksum " + run_.ChecksumText(name) +
                " after its update: the publication does not bring it to the signed release's newest version");
    }
}

void PackCheckStage::DeletePack(const std::string& name, const std::vector<std::string>& keep) {
    TRACE_FUNCTION();
    DeleteFiles(TempFilesByPack()[name], keep);
}

// Both `data.zip` and `data.1234.zip` come under `data`. A filesystem error ends the listing
// without throwing, so the map may be empty or hold only the files found so far.
std::map<std::string, std::vector<fs::path>> PackCheckStage::TempFilesByPack() const {
    TRACE_FUNCTION();
    std::map<std::string, std::vector<fs::path>> files;
    std::error_code ec;
    for (fs::directory_iterator it(run_.TempFolder(), ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_regular_file(ec)) files[StemToFirstDot(it->path().filename().string())].push_back(it->path());
    }
    return files;
}

// A part of `keep` may stand anywhere in the name: `data.zip` also keeps `data.zip.tmp`.
void PackCheckStage::DeleteFiles(const std::vector<fs::path>& files, const std::vector<std::string>& keep) {
    TRACE_FUNCTION();
    const std::string& torrentExt = run_.Settings().TorrentExt;
    for (const fs::path& file : files) {
        std::string fileName = file.filename().string();
        bool kept = std::any_of(keep.begin(), keep.end(),
                                [&](const std::string& part) { return fileName.find(part) != std::string::npos; });
        if (kept) continue;
        // A torrent of the session going on from the last pass must stop
        // seeding before its data goes.
        if (run_.torrents && fileName.size() > torrentExt.size() &&
            fileName.compare(fileName.size() - torrentExt.size(), torrentExt.size(), torrentExt) == 0) {
            run_.torrents->RemoveTorrent(file);
        }
        // The result is not looked at: a file that cannot be deleted stays, and the run goes on.
        platform::ClearReadOnlyAndDelete(file);
    }
}

}  // namespace launcher
