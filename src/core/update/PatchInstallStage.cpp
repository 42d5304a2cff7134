#include "core/update/PatchInstallStage.h"

#include <thread>

#include "core/patch/archive/ZipExtraction.h"
#include "core/patch/vcdiff/PatchFile.h"
#include "core/status/ProgressText.h"
#include "core/status/UpdateStatus.h"
#include "core/trace/CallTrace.h"
#include "core/trace/ErrorReport.h"
#include "core/update/ArchiveDialog.h"
#include "core/update/DownloadUnpacking.h"
#include "core/update/StageError.h"
#include "core/update/StageErrorCodes.h"
#include "platform/FileSystem.h"

namespace launcher {
namespace fs = std::filesystem;
namespace codes = stage_codes;

void PatchInstallStage::ExtractUpdate() {
    TRACE_FUNCTION();
    const LauncherSettings& settings = run_.Settings();
    extractTotal_ = 0;
    // What unpacked during the download is taken here or goes with it.
    const std::unique_ptr<DownloadUnpacking> unpacked = std::move(run_.unpacking);
    if (unpacked) run_.Timings().Timed("unpacking behind the download", [&] { unpacked->Finish(); });
    // The front end polls every 500 ms: the finished download stays on show
    // for two polls before the extraction's progress replaces it.
    run_.Timings().Timed("pause before extracting",
                         [] { std::this_thread::sleep_for(std::chrono::milliseconds(1000)); });
    const StageTimings::Stage stage = run_.Timings().Time("extract");
    auto patchArchive = [&](const std::string& name) {
        return run_.InTemp(name + "." + run_.ChecksumText(name) + settings.ZipExt);
    };
    auto wholeArchive = [&](const std::string& name) { return run_.InTemp(name + settings.ZipExt); };

    for (const std::string& name : run_.outdated) {
        extractTotal_ += GetZippedSize(patchArchive(name), AskAboutArchive(run_));
        if (run_.RunCanceled()) return;
    }
    for (const std::string& name : run_.corrupted) {
        extractTotal_ += GetZippedSize(wholeArchive(name), AskAboutArchive(run_));
        if (run_.RunCanceled()) return;
    }
    extractDone_ = 0;
    auto progress = [this](std::uint32_t bytes, bool&) {
        extractDone_ += bytes;
        run_.SetState(PATCH_EXTRACTING, Percent(extractDone_, extractTotal_));
    };
    auto extract = [&](const fs::path& archive) {
        ExtractionOutcome outcome = ExtractZip(archive, run_.TempFolder(), progress, AskAboutArchive(run_));
        if (outcome.end == ExtractionOutcome::End::kFailed) {
            RaiseExtractionError(archive, outcome, codes::kArchiveNotExtracted);
        }
    };
    for (const std::string& name : run_.outdated) {
        extract(patchArchive(name));
        if (run_.RunCanceled()) return;
    }
    for (const std::string& name : run_.corrupted) {
        // Unpacked whole and checked during the download, after its stale
        // whole pack went.
        if (unpacked && unpacked->Unpacked(wholeArchive(name))) continue;
        // A whole pack left here by an earlier run cannot be told from one cut
        // short, and it is what FinalizeUpdate would move: only a file this
        // extraction writes and checks may stand there.
        if (!platform::ClearReadOnlyAndDelete(run_.InTemp(name + settings.PatchedExt))) {
            throw StageError("FILEACCESS_ERROR_MSG", codes::kOldWholePackNotCleared);
        }
        extract(wholeArchive(name));
        if (run_.RunCanceled()) return;
    }
    run_.ThrowIfCanceled();
}

void PatchInstallStage::InstallUpdate() {
    TRACE_FUNCTION();
    const LauncherSettings& settings = run_.Settings();
    const StageTimings::Stage stage = run_.Timings().Time("patch");
    appliedSoFar_ = 0;
    auto progress = [this](std::uint32_t bytes, bool&) {
        appliedSoFar_ += bytes;
        run_.SetState(PATCH_INSTALLING, Percent(appliedSoFar_, extractTotal_));
    };
    for (const std::string& name : run_.outdated) {
        fs::path delta = run_.InTemp(name + "." + run_.ChecksumText(name) + settings.PatchExt);
        if (!platform::Exists(delta)) throw StageError("FILEACCESS_ERROR_MSG", codes::kDeltaMissing);
        PatchFile(run_.PackFile(name), delta, run_.InTemp(name + settings.PatchedExt), progress);
    }
}

void PatchInstallStage::FinalizeUpdate() {
    TRACE_FUNCTION();
    const std::string& patchedExt = run_.Settings().PatchedExt;
    const StageTimings::Stage stage = run_.Timings().Time("move into place");
    if (!platform::IsFolder(run_.PackFolder()) && !platform::CreateOneFolder(run_.PackFolder())) {
        throw StageError("FILEACCESS_ERROR_MSG", codes::kPackFolderNotCreated);
    }
    // PatchFile flushed every rebuilt pack of this pass when it finished it.
    for (const std::string& name : run_.outdated) {
        if (!platform::ReplaceWithFlushedFile(run_.InTemp(name + patchedExt), run_.PackFile(name))) {
            throw StageError("FILEACCESS_ERROR_MSG", codes::kPatchedPackNotMoved);
        }
    }
    for (const std::string& name : run_.corrupted) {
        if (!platform::ReplaceFileDurably(run_.InTemp(name + patchedExt), run_.PackFile(name))) {
            throw StageError("FILEACCESS_ERROR_MSG", codes::kWholePackNotMoved);
        }
    }
}

}  // namespace launcher
