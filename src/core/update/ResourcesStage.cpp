/*
 * Brings the unpacked resources up to date with the resources pack and reports the progress of
 * doing so. Refresh clears leftovers, compares the pack's identity with the marker and calls
 * ExtractResources when they differ or the pack was updated. ExtractResources empties the staging
 * folder, unpacks into it and has the result swapped in. Failures leave as exceptions, and a
 * cancellation is passed on through the run's ThrowIfCanceled.
 */
#include "core/update/ResourcesStage.h"

#include "core/patch/archive/ZipExtraction.h"
#include "core/status/ProgressText.h"
#include "core/status/UpdateStatus.h"
#include "core/trace/CallTrace.h"
#include "core/trace/ErrorReport.h"
#include "core/update/ArchiveDialog.h"
#include "core/update/ResourceFolder.h"
#include "core/update/StageError.h"
#include "core/update/StageErrorCodes.h"
#include "platform/FileSystem.h"

namespace launcher {
namespace fs = std::filesystem;
namespace codes = stage_codes;

void ResourcesStage::Refresh(bool packUpdated) {
    TRACE_FUNCTION();
    const LauncherSettings& settings = run_.Settings();
    const ResourceFolders resources = ResourceFoldersOf(run_.WorkingFolder(), settings.PackFolder);
    // The result is not needed here: when an unpacking follows, PrepareResourceStaging repeats the
    // removal and there a failure counts.
    RemoveResourceLeftovers(resources);
    const std::optional<std::string> identity =
        ResourcesPackIdentity(run_.PackFile(settings.ResourcesPack), run_.ChecksumText(settings.ResourcesPack));
    if (ResourcesNeedRefresh(resources, identity, packUpdated)) {
        ExtractResources();
    }
}

void ResourcesStage::ExtractResources() {
    TRACE_FUNCTION();
    const LauncherSettings& settings = run_.Settings();
    const StageTimings::Stage stage = run_.Timings().Time("resources");
    const fs::path pack = run_.PackFile(settings.ResourcesPack);
    const ResourceFolders folders = ResourceFoldersOf(run_.WorkingFolder(), settings.PackFolder);
    // From here on the marker is gone, so every early exit below leaves the resources due for
    // another unpacking.
    if (!PrepareResourceStaging(folders)) throw StageError("FILEACCESS_ERROR_MSG", codes::kResourceStagingFailed);
    resourcesTotal_ = GetZippedSize(pack, AskAboutArchive(run_));
    resourcesDone_ = 0;
    // Each call brings the bytes since the last one, not a running total, hence the sum. The stop
    // flag is left untouched, so this callback does not end the extraction itself.
    auto progress = [this](std::uint32_t bytes, bool&) {
        resourcesDone_ += bytes;
        run_.SetState(RESOURCES_EXTRACTING, Percent(resourcesDone_, resourcesTotal_));
    };
    // Only the resources folder: a resource pack is no way round the
    // signature the client executable and the launcher must carry. The
    // staging folder stands in for the program folder, so the entries land
    // in a copy of the resources folder that nobody uses yet.
    ExtractionOutcome outcome =
        ExtractZip(pack, folders.staging, progress, AskAboutArchive(run_), OnlyBelow(settings.PackFolder + "res/"));
    // The live folder has not been touched yet, so dropping the staging copy is the whole cleanup.
    // A cancellation is no extraction error and is left to ThrowIfCanceled; the return covers the
    // case where that call does not throw.
    if (!outcome) {
        platform::RemoveTreeSilently(folders.staging);
        if (outcome.end != ExtractionOutcome::End::kCanceled) {
            RaiseExtractionError(pack, outcome, codes::kResourcesNotExtracted);
        }
        run_.ThrowIfCanceled();
        return;
    }
    // Taken again after unpacking rather than handed over from Refresh, since this method is
    // public and can be called without it.
    const std::string identity =
        ResourcesPackIdentity(pack, run_.ChecksumText(settings.ResourcesPack)).value_or(std::string());
    if (!InstallUnpackedResources(folders, identity))
        throw StageError("FILEACCESS_ERROR_MSG", codes::kResourcesNotInstalled);
    // Checked after the install, so a cancellation that arrives late does not throw away a
    // finished copy.
    run_.ThrowIfCanceled();
}

}  // namespace launcher
