/*
 * Fetches one executable that the signed release lists, checks it under a temporary name and
 * renames it over its destination. The cheap tests come first: the listed version for an updater,
 * then the size the server reports. Only then is the file downloaded and the version it carries
 * compared with the listed one. A refusal or a cancel throws before the rename, which is the last
 * step.
 */
#include "core/update/VerifiedExecutable.h"

#include "core/locale/Localizer.h"
#include "core/net/Http.h"
#include "core/status/ProgressText.h"
#include "core/status/UpdateStatus.h"
#include "core/trace/CallTrace.h"
#include "core/trace/ErrorReport.h"
#include "core/update/StageError.h"
#include "core/update/StageErrorCodes.h"
#include "core/update/UpdaterMode.h"
#include "platform/ExecutableVersion.h"
#include "platform/FileSystem.h"

namespace launcher {
namespace fs = std::filesystem;
namespace codes = stage_codes;

namespace {

// Equal versions do not count as newer, so a release that lists the running version is refused as
// an updater.
bool IsNewer(const platform::FileVersion& candidate, const platform::FileVersion& installed) {
    return candidate.parts > installed.parts;
}

}  // namespace

void DownloadVerifiedExecutable(UpdateRun& run, const std::string& url, const fs::path& destination, int stateCode,
                                ReleaseRole role, const std::string& sizeKey, const std::string& contentKey,
                                ByteCount& bytes) {
    TRACE_FUNCTION();
    const ReleaseFile& listed = run.ListedFile(url, role, contentKey);
    const fs::path& launcherExecutable = run.Options().launcherExecutable;
    if (role == ReleaseRole::kUpdater) {
        // Never back: an old launcher, however well signed, may carry fixed faults.
        platform::FileVersion running = platform::ReadExecutableVersion(launcherExecutable);
        if (!IsNewer(*listed.version, running)) {
            throw StageError(contentKey, codes::kUpdaterNotNewer,
                             "the released launcher " + listed.version->ToString() + " is not newer than this one, " +
                                 running.ToString());
        }
    }
    // Asked for ahead of the download because the progress needs its total before the first chunk
    // arrives; a size of 0 is refused, so no percentage is taken of zero.
    HttpHeaders headers;
    GetHttpHeaders(url, headers, run.RequestLimits());
    bytes.total = headers.contentLength;
    bytes.done = 0;
    if (bytes.total == 0) throw StageError(sizeKey, codes::kExecutableSizeUnknown);

    fs::path partial = PartialDownloadName(destination);
    auto progress = [&, stateCode](std::uint32_t chunk, bool& stop) {
        bytes.done += chunk;
        run.SetState(stateCode, Percent(static_cast<std::int64_t>(bytes.done), static_cast<std::int64_t>(bytes.total)));
        stop = run.IsCanceled();
    };
    run.DownloadListedFile(url, partial, role, UINT64_MAX, contentKey, contentKey, progress);
    // The partial file goes first, since ThrowIfCanceled leaves the function.
    if (run.IsCanceled()) platform::ClearReadOnlyAndDelete(partial);
    run.ThrowIfCanceled();

    if (platform::ReadExecutableVersion(partial).parts != listed.version->parts) {
        platform::ClearReadOnlyAndDelete(partial);
        throw StageError(
            contentKey, codes::kExecutableVersionWrong,
            listed.path + " does not carry the version " + listed.version->ToString() + " the signed release lists");
    }
    // Copied before the rename, so the file does not appear under its final name without it. A
    // launcher download takes the permission from the running launcher, anything else from the
    // file it replaces.
    fs::path reference = stateCode == LAUNCHER_DOWNLOADING ? launcherExecutable : destination;
    platform::CopyExecutePermission(reference, partial);
    if (!platform::ReplaceFileDurably(partial, destination)) {
        platform::ClearReadOnlyAndDelete(partial);
        throw StageError(contentKey, codes::kExecutableNotReplaced);
    }
}

}  // namespace launcher
