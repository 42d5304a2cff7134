// The pack stage: sampled checksums, the server's word on every pack, the
// outdated and corrupted sets, and the loop of passes that ends when the
// server calls every pack current.

#include <algorithm>
#include <cctype>
#include <fstream>
#include <stdexcept>

#include "core/locale/Localizer.h"
#include "core/status/ProgressText.h"
#include "core/status/UpdateStatus.h"
#include "core/status/UserQuestion.h"
#include "core/torrent/TorrentSession.h"
#include "core/trace/CallTrace.h"
#include "core/trace/ErrorReport.h"
#include "core/update/ResourceFolder.h"
#include "core/update/SampledAdler32.h"
#include "core/update/ServerQuestions.h"
#include "core/update/UpdateThread.h"
#include "platform/FileSystem.h"

namespace launcher {
namespace fs = std::filesystem;

namespace {

std::string Upper(std::string text) {
    // toupper is undefined for a negative char, which a byte above 127 can be, hence the cast.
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

fs::path CUpdateThread::TempFolder() const { return platform::JoinSetting(workingFolder_, settings_.TempFolder); }
fs::path CUpdateThread::PackFolder() const { return platform::JoinSetting(workingFolder_, settings_.PackFolder); }
fs::path CUpdateThread::PackFile(const std::string& name) const {
    return platform::JoinSetting(workingFolder_, settings_.PackFolder, name + settings_.SoExt);
}
fs::path CUpdateThread::InTemp(const std::string& fileName) const {
    return platform::JoinSetting(workingFolder_, settings_.TempFolder, fileName);
}
// Looks up without inserting; a pack with no checksum yet, such as a missing one, gets the text
// for 0.
std::string CUpdateThread::ChecksumText(const std::string& name) const {
    auto found = checksums_.find(name);
    return ChecksumHex(found == checksums_.end() ? 0 : found->second);
}

// Every path of the pack stage is built from pack names, so a name that could
// leave its folder is never used.
std::vector<std::string> CUpdateThread::UsablePackNames() const {
    std::vector<std::string> names;
    for (const std::string& name : settings_.GamePacksNames) {
        // `a.b` passes, while `a/b`, `a..b` and `c:a` do not. A refused name is dropped without an
        // error, so that pack is neither checked nor updated.
        bool unsafe = name.empty() || name.find_first_of("/\\") != std::string::npos ||
                      name.find("..") != std::string::npos || name.find(':') != std::string::npos;
        if (!unsafe) names.push_back(name);
    }
    return names;
}

// Each pass gets the verdicts, downloads, extracts and installs, then takes the checksums anew, so
// the next verdicts judge the files now in place. The loop ends when no pack is left in either set
// or the run is canceled, and NoteUpdateStart raises when a pack makes no progress. A break leaves
// only the loop: the resource steps after it still run.
void CUpdateThread::UpdatePacks() {
    TRACE_FUNCTION();
    updateStarts_.clear();
    outdated_.clear();
    corrupted_.clear();
    repairs_.clear();
    std::set<std::string> touched;
    if (options_.verifyAllPacks) RequirePackDigests();
    LoadCorruptedList();
    timings_.Timed("checksums", [this] { CalculateClientAdler32(); });
    // Once, before the first pass: what the passes fetch is vouched for by
    // the signed release already.
    if (options_.verifyAllPacks && !RunCanceled()) timings_.Timed("whole pack check", [this] { CheckPacksWhole(); });
    if (!RunCanceled()) {
        for (;;) {
            if (timings_.Timed("pack verdicts", [this] { return CheckPacksActuality(); }) || RunCanceled()) break;
            // Gathered now because both sets are cleared at the end of the pass, and the resource
            // step below asks whether any pass took up its pack.
            touched.insert(outdated_.begin(), outdated_.end());
            touched.insert(corrupted_.begin(), corrupted_.end());
            PrepareWorkingPlace();
            DownloadUpdate();
            if (RunCanceled()) break;
            ExtractUpdate();
            if (RunCanceled()) break;
            InstallUpdate();
            FinalizeUpdate();
            if (RunCanceled()) break;
            // Only after the packs are in place: if the run ends earlier, the list is still there
            // to mark them corrupted at the next start.
            DeleteCorruptedList();
            outdated_.clear();
            corrupted_.clear();
            LoadCorruptedList();
            // With the old checksums the next pass would ask the same question again, and the same
            // answer would make NoteUpdateStart raise.
            timings_.Timed("checksums", [this] { CalculateClientAdler32(); });
            if (RunCanceled()) break;
        }
    }
    if (options_.verifyAllPacks && !RunCanceled()) ReportRepairs();
    // Resources: the live folder is replaced only by a complete copy, so it
    // is never deleted here; what an interrupted run left beside it goes.
    const ResourceFolders resources = ResourceFoldersOf(workingFolder_, settings_.PackFolder);
    RemoveResourceLeftovers(resources);
    // Taken after the loop, so it describes the resources pack as the last pass left it.
    const std::optional<std::string> identity =
        ResourcesPackIdentity(PackFile(settings_.ResourcesPack), ChecksumText(settings_.ResourcesPack));
    if (ResourcesNeedRefresh(resources, identity, touched.count(settings_.ResourcesPack) != 0)) {
        ExtractResources();
    }
}

// Adds to the corrupted set and never removes from it. A missing list is the normal case and adds
// nothing, while one that exists but cannot be opened raises, as its packs would otherwise be
// taken for sound.
void CUpdateThread::LoadCorruptedList() {
    TRACE_FUNCTION();
    fs::path list = platform::JoinSetting(workingFolder_, settings_.GameFolder, settings_.CorruptedFilename);
    if (!platform::Exists(list)) return;
    std::ifstream file(list);
    if (!file) RaiseError("FILEACCESS_ERROR_MSG", __LINE__);
    std::vector<std::string> packs = UsablePackNames();
    std::string line;
    while (std::getline(file, line)) {
        // Where text mode does not strip it, a list with CRLF line ends leaves '\r' on the name,
        // which would then match no pack.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::string wanted = Upper(line);
        auto match =
            std::find_if(packs.begin(), packs.end(), [&](const std::string& pack) { return Upper(pack) == wanted; });
        if (match != packs.end()) corrupted_.insert(*match);
    }
    // Reaching the end sets eofbit and failbit but not badbit, so this raises only for a list that
    // broke off on a read error.
    if (file.bad()) RaiseError("FILEACCESS_ERROR_MSG", __LINE__);
}

// No list counts as done. One that cannot be deleted raises, since the next load would mark its
// packs corrupted again and fetch them once more.
void CUpdateThread::DeleteCorruptedList() {
    TRACE_FUNCTION();
    fs::path list = platform::JoinSetting(workingFolder_, settings_.GameFolder, settings_.CorruptedFilename);
    if (platform::Exists(list) && !platform::ClearReadOnlyAndDelete(list)) {
        RaiseError("FILEACCESS_ERROR_MSG", __LINE__);
    }
}

// The message names this file and the caller's line, so the number shown shifts when lines are
// added or removed above the call.
int CUpdateThread::AskAboutPackFile(const fs::path& path, int line) {
    TRACE_FUNCTION();
    std::string message = getL("FILEACCESS_ERROR_MSG") + FileLineText(__FILE__, line) + "\r\n" + path.string();
    return ShowMessageDialog(getL("Error"), message);
}

// Sizes are added up before anything is read, so the progress is measured against a fixed total.
// An unreadable pack is tried again for as long as the player picks Retry; any other answer sets
// UPDATE_CANCELED and returns, leaving later packs without a new checksum. UpdatePacks therefore
// tests RunCanceled after each call.
void CUpdateThread::CalculateClientAdler32() {
    TRACE_FUNCTION();
    SetState(CLIENT_CHECKING, 0);
    clientTotal_ = 0;
    clientDone_ = 0;
    std::vector<std::string> packs = UsablePackNames();
    for (const std::string& name : packs) {
        if (auto size = platform::FileSize(PackFile(name))) {
            clientTotal_ += *size;
        } else {
            corrupted_.insert(name);
        }
    }
    for (const std::string& name : packs) {
        if (corrupted_.count(name)) continue;
        for (;;) {
            try {
                CalcPackAdler32(name);
                break;
            } catch (const PackUnreadable&) {
                if (AskAboutPackFile(PackFile(name), __LINE__) != kDialogRetry) {
                    SetState(UPDATE_CANCELED, -1);
                    return;
                }
            }
        }
        // A canceled CalcFileAdler32 returns normally with the value reached so far, so the cancel
        // has to be caught here.
        ThrowIfCanceled();
    }
}

void CUpdateThread::CalcPackAdler32(const std::string& name) {
    TRACE_FUNCTION();
    std::uint32_t value = 0;
    CalcFileAdler32(PackFile(name), value);
    checksums_[name] = value;
}

void CUpdateThread::CalcFileAdler32(const fs::path& path, std::uint32_t& adler) {
    TRACE_FUNCTION();
    auto progress = [this](std::uint32_t bytes, bool& stop) {
        clientDone_ += bytes;
        SetStateProgress(Percent(static_cast<std::int64_t>(clientDone_), static_cast<std::int64_t>(clientTotal_)));
        stop = IsCanceled();
    };
    SampledAdler32Result result = SampledAdler32(path, adler, settings_.PackAdlerFillSize, settings_.PackAdlerVoidSize,
                                                 platform::VolumeBlockSize(path), progress);
    // Only a real read failure becomes PackUnreadable and leads to the Retry dialog; a stop by the
    // callback does not.
    if (!result.ok && !result.stopped) {
        throw PackUnreadable(path.string());
    }
    adler = result.adler;
}

// Packs already known as corrupted are not asked about, as they come whole in any case. A pack
// without an answer joins neither set, so true means nothing to fetch, not that the server
// confirmed every pack.
bool CUpdateThread::CheckPacksActuality() {
    TRACE_FUNCTION();
    try {
        for (const std::string& name : UsablePackNames()) {
            if (!corrupted_.count(name)) {
                switch (CheckPackTopicality(name)) {
                case PackVerdict::kCurrent:
                    // The whole pack's torrent is among the names kept because DeletePack also
                    // takes a torrent it deletes out of the session.
                    DeletePack(name, {ChecksumText(name), name + settings_.ZipExt, name + settings_.TorrentExt});
                    break;
                case PackVerdict::kPatch:
                    NoteUpdateStart(name);
                    // Keeps what was fetched for the patch from this very checksum; files for
                    // another starting version are of no use now.
                    DeletePack(name, {ChecksumText(name)});
                    outdated_.insert(name);
                    break;
                case PackVerdict::kWhole:
                    NoteUpdateStart(name);
                    DeletePack(name, {"000000", name + settings_.ZipExt});
                    corrupted_.insert(name);
                    break;
                case PackVerdict::kNoAnswer: break;
                }
            }
            ThrowIfCanceled();
        }
    } catch (const LauncherError&) {
        // Already reported with its own message; raising again here would
        // leave the player a report without one.
        throw;
    } catch (const std::exception&) {
        RaiseError("FILEACCESS_ERROR_MSG", __LINE__);
    }
    return outdated_.empty() && corrupted_.empty();
}

// Works only because UpdatePacks clears the record once per run and takes new checksums after each
// install. A pack going from A to B records both; a second update from A raises, where another
// pass would fetch the same files again.
void CUpdateThread::NoteUpdateStart(const std::string& name) {
    TRACE_FUNCTION();
    if (!updateStarts_[name].insert(checksums_[name]).second) {
        RaiseError(getL("UPDATE_ERROR_MSG") + "\npack " + name + " is still at checksum " + ChecksumText(name) +
                       " after its update: the publication does not bring it to the signed release's newest version",
                   __LINE__);
    }
}

// Walks the temporary folder and deletes the pack's files whose names contain no part of `keep`.
// An empty `keep` deletes them all. A folder that cannot be listed ends the loop at once without
// an error.
void CUpdateThread::DeletePack(const std::string& name, const std::vector<std::string>& keep) {
    TRACE_FUNCTION();
    std::error_code ec;
    for (fs::directory_iterator it(TempFolder(), ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        std::string fileName = it->path().filename().string();
        // The stem must be equal, not just begin alike: `data2.zip` is not a file of the pack
        // `data`.
        if (StemToFirstDot(fileName) != name) continue;
        bool kept = std::any_of(keep.begin(), keep.end(),
                                [&](const std::string& part) { return fileName.find(part) != std::string::npos; });
        if (kept) continue;
        // A torrent of the session going on from the last pass must stop
        // seeding before its data goes.
        const std::string& torrentExt = settings_.TorrentExt;
        if (torrents_ && fileName.size() > torrentExt.size() &&
            fileName.compare(fileName.size() - torrentExt.size(), torrentExt.size(), torrentExt) == 0) {
            torrents_->RemoveTorrent(it->path());
        }
        // A failed deletion is passed over, so the file may still be there in the next pass.
        platform::ClearReadOnlyAndDelete(it->path());
    }
}

}  // namespace launcher
