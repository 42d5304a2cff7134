// Installing a pass: unpack the archives, rebuild the outdated packs from
// their deltas beside the old ones, then move every new pack into place.
// Nothing moves unless every archive of the pass came out whole and checked:
// a pack on disk is always complete, old or new.

#include <thread>

#include "core/locale/Localizer.h"
#include "core/patch/archive/ZipExtraction.h"
#include "core/patch/vcdiff/PatchFile.h"
#include "core/status/ProgressText.h"
#include "core/status/UpdateStatus.h"
#include "core/status/UserQuestion.h"
#include "core/trace/CallTrace.h"
#include "core/trace/ErrorReport.h"
#include "core/update/ResourceFolder.h"
#include "core/update/UpdateThread.h"
#include "platform/FileSystem.h"

namespace launcher {
namespace fs = std::filesystem;

namespace {

// The numbers support staff know these dialogs and errors by.
constexpr int kLineSizeArchiveOpen = 1548;
constexpr int kLineLibzipOpen = 1670;
constexpr int kLineReaderOpen = 1698;
constexpr int kLineEntryExtract = 1799;
constexpr int kLineDeltaMissing = 1475;
constexpr int kLinePackFolderCreate = 1491;
constexpr int kLinePatchedPackMove = 1499;
constexpr int kLineWholePackMove = 1510;

int DialogLine(ArchiveTrouble trouble) {
    switch (trouble) {
    case ArchiveTrouble::kSizeArchiveOpen: return kLineSizeArchiveOpen;
    case ArchiveTrouble::kLibzipOpen: return kLineLibzipOpen;
    case ArchiveTrouble::kReaderOpen: return kLineReaderOpen;
    case ArchiveTrouble::kEntryExtract: return kLineEntryExtract;
    }
    return kLineEntryExtract;  // not reached: every trouble has its line
}

// The archive code names its trouble; the player decides. Exit cancels the
// whole run, which the stages see through RunCanceled().
ArchiveAnswer AskAboutArchive(ArchiveTrouble trouble, const fs::path& archive) {
    TRACE_FUNCTION();
    const std::string message =
        getL("UPDATE_ERROR_MSG") + FileLineText(__FILE__, DialogLine(trouble)) + "\r\n" + archive.string();
    switch (ShowMessageDialog(getL("Error"), message)) {
    case kDialogRetry: return ArchiveAnswer::kRetry;
    case kDialogExit: SetState(UPDATE_CANCELED, -1); return ArchiveAnswer::kExit;
    default: return ArchiveAnswer::kGiveUp;
    }
}

// The report of a failed extraction: the usual message, then which archive
// and which entry, and why.
[[noreturn]] void RaiseExtractionError(const fs::path& archive, const ExtractionOutcome& outcome, int line) {
    TRACE_FUNCTION();
    RaiseError(getL("UPDATE_ERROR_MSG") + "\n" + archive.string() + ": " + outcome.Describe(), line);
}

}  // namespace

void CUpdateThread::ExtractUpdate() {
    TRACE_FUNCTION();
    extractTotal_ = 0;
    // The front end polls every 500 ms: the finished download stays on show
    // for two polls before the extraction's progress replaces it.
    timings_.Timed("pause before extracting", [] { std::this_thread::sleep_for(std::chrono::milliseconds(1000)); });
    const StageTimings::Stage stage = timings_.Time("extract");
    auto patchArchive = [this](const std::string& name) {
        return InTemp(name + "." + ChecksumText(name) + settings_.ZipExt);
    };
    auto wholeArchive = [this](const std::string& name) { return InTemp(name + settings_.ZipExt); };

    for (const std::string& name : outdated_) {
        extractTotal_ += GetZippedSize(patchArchive(name), AskAboutArchive);
        if (RunCanceled()) return;
    }
    for (const std::string& name : corrupted_) {
        extractTotal_ += GetZippedSize(wholeArchive(name), AskAboutArchive);
        if (RunCanceled()) return;
    }
    extractDone_ = 0;
    auto progress = [this](std::uint32_t bytes, bool&) {
        extractDone_ += bytes;
        SetState(PATCH_EXTRACTING, Percent(extractDone_, extractTotal_));
    };
    auto extract = [&](const fs::path& archive) {
        ExtractionOutcome outcome = ExtractZip(archive, TempFolder(), progress, AskAboutArchive);
        if (outcome.end == ExtractionOutcome::End::kFailed) RaiseExtractionError(archive, outcome, __LINE__);
    };
    for (const std::string& name : outdated_) {
        extract(patchArchive(name));
        if (RunCanceled()) return;
    }
    for (const std::string& name : corrupted_) {
        // A whole pack left here by an earlier run cannot be told from one cut
        // short, and it is what FinalizeUpdate would move: only a file this
        // extraction writes and checks may stand there.
        if (!platform::ClearReadOnlyAndDelete(InTemp(name + settings_.PatchedExt))) {
            RaiseError("FILEACCESS_ERROR_MSG", __LINE__);
        }
        extract(wholeArchive(name));
        if (RunCanceled()) return;
    }
    ThrowIfCanceled();
}

void CUpdateThread::InstallUpdate() {
    TRACE_FUNCTION();
    const StageTimings::Stage stage = timings_.Time("patch");
    appliedSoFar_ = 0;
    auto progress = [this](std::uint32_t bytes, bool&) {
        appliedSoFar_ += bytes;
        SetState(PATCH_INSTALLING, Percent(appliedSoFar_, extractTotal_));
    };
    for (const std::string& name : outdated_) {
        fs::path delta = InTemp(name + "." + ChecksumText(name) + settings_.PatchExt);
        if (!platform::Exists(delta)) RaiseError("FILEACCESS_ERROR_MSG", kLineDeltaMissing);
        PatchFile(PackFile(name), delta, InTemp(name + settings_.PatchedExt), progress);
    }
}

void CUpdateThread::FinalizeUpdate() {
    TRACE_FUNCTION();
    const StageTimings::Stage stage = timings_.Time("move into place");
    if (!platform::IsFolder(PackFolder()) && !platform::CreateOneFolder(PackFolder())) {
        RaiseError("FILEACCESS_ERROR_MSG", kLinePackFolderCreate);
    }
    for (const std::string& name : outdated_) {
        if (!platform::ReplaceFileDurably(InTemp(name + settings_.PatchedExt), PackFile(name))) {
            RaiseError("FILEACCESS_ERROR_MSG", kLinePatchedPackMove);
        }
    }
    for (const std::string& name : corrupted_) {
        if (!platform::ReplaceFileDurably(InTemp(name + settings_.PatchedExt), PackFile(name))) {
            RaiseError("FILEACCESS_ERROR_MSG", kLineWholePackMove);
        }
    }
}

void CUpdateThread::ExtractResources() {
    TRACE_FUNCTION();
    const StageTimings::Stage stage = timings_.Time("resources");
    const fs::path pack = PackFile(settings_.ResourcesPack);
    const ResourceFolders folders = ResourceFoldersOf(workingFolder_, settings_.PackFolder);
    if (!PrepareResourceStaging(folders)) RaiseError("FILEACCESS_ERROR_MSG", __LINE__);
    resourcesTotal_ = GetZippedSize(pack, AskAboutArchive);
    resourcesDone_ = 0;
    auto progress = [this](std::uint32_t bytes, bool&) {
        resourcesDone_ += bytes;
        SetState(RESOURCES_EXTRACTING, Percent(resourcesDone_, resourcesTotal_));
    };
    // Only the resources folder: a resource pack is no way round the
    // signature the client executable and the launcher must carry. The
    // staging folder stands in for the program folder, so the entries land
    // in a copy of the resources folder that nobody uses yet.
    ExtractionOutcome outcome =
        ExtractZip(pack, folders.staging, progress, AskAboutArchive, OnlyBelow(settings_.PackFolder + "res/"));
    if (!outcome) {
        platform::RemoveTreeSilently(folders.staging);
        if (outcome.end != ExtractionOutcome::End::kCanceled) RaiseExtractionError(pack, outcome, __LINE__);
        ThrowIfCanceled();
        return;
    }
    const std::string identity =
        ResourcesPackIdentity(pack, ChecksumText(settings_.ResourcesPack)).value_or(std::string());
    if (!InstallUnpackedResources(folders, identity)) RaiseError("FILEACCESS_ERROR_MSG", __LINE__);
    ThrowIfCanceled();
}

}  // namespace launcher
