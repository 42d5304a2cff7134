// Self-update: the launcher updater and the client executable are downloaded,
// checked against the signed release (role, size, digest, version), and only
// then kept or run.

#include "core/locale/Localizer.h"
#include "core/net/Http.h"
#include "core/status/ProgressText.h"
#include "core/status/UpdateStatus.h"
#include "core/status/UserQuestion.h"
#include "core/trace/CallTrace.h"
#include "core/trace/ErrorReport.h"
#include "core/update/UpdateThread.h"
#include "core/update/UpdaterMode.h"
#include "platform/ExecutableVersion.h"
#include "platform/FileSystem.h"
#include "platform/Processes.h"

namespace launcher {
namespace fs = std::filesystem;

namespace {

// Strictly newer: an equal version does not count, so the launcher is not replaced by its own
// release.
bool IsNewer(const platform::FileVersion& candidate, const platform::FileVersion& installed) {
    return candidate.parts > installed.parts;
}

}  // namespace

// Looks up the release entry, asks the server for the size, downloads to a partial file, checks
// the version inside it and renames it over `destination`. Each check ends in RaiseError, which
// must not return, since the code after it relies on the check having passed. `sizeKey` and
// `contentKey` are the locale keys for a failed size request and for the other failures.
void CUpdateThread::DownloadVerifiedExecutable(const std::string& url, const fs::path& destination, int stateCode,
                                               ReleaseRole role, const std::string& sizeKey,
                                               const std::string& contentKey) {
    TRACE_FUNCTION();
    // The entry's version must be set: it is read here for the updater and again for every role
    // after the download.
    const ReleaseFile& listed = ListedFile(url, role, contentKey);
    if (role == ReleaseRole::Updater) {
        // Never back: an old launcher, however well signed, may carry fixed faults.
        platform::FileVersion running = platform::ReadExecutableVersion(options_.launcherExecutable);
        if (!IsNewer(*listed.version, running)) {
            RaiseError(getL(contentKey) + "\nthe released launcher " + listed.version->ToString() +
                           " is not newer than this one, " + running.ToString(),
                       __LINE__);
        }
    }
    // The state code, not the role, picks the pair of counters. They are references to members, so
    // the progress callback updates the thread's own totals.
    bool launcher = stateCode == LAUNCHER_DOWNLOADING;
    std::uint64_t& total = launcher ? launcherTotal_ : clientTotal_;
    std::uint64_t& done = launcher ? launcherDone_ : clientDone_;
    HttpHeaders headers;
    GetHttpHeaders(url, headers);
    total = headers.contentLength;
    done = 0;
    // A length of zero is taken as no usable size and ends the attempt before anything is fetched,
    // so the percentage below has a total to divide by.
    if (total == 0) RaiseError(sizeKey, __LINE__);

    // Downloaded beside the destination and renamed over it only once
    // verified, so a failed or refused download never costs the old file.
    fs::path partial = PartialDownloadName(destination);
    // Runs during the download, adds up the bytes of each call and passes a cancellation on
    // through `stop`, so a long transfer ends early.
    auto progress = [&, stateCode](std::uint32_t bytes, bool& stop) {
        done += bytes;
        SetState(stateCode, Percent(static_cast<std::int64_t>(done), static_cast<std::int64_t>(total)));
        stop = IsCanceled();
    };
    DownloadListedFile(url, partial, role, UINT64_MAX, contentKey, contentKey, progress);
    // The partial file has to go before ThrowIfCanceled, which leaves the method.
    if (IsCanceled()) platform::ClearReadOnlyAndDelete(partial);
    ThrowIfCanceled();

    // Any difference is refused here, a higher version as well as a lower one, because the file
    // has to be the very one the release describes. Listed 2.1 with 2.2 inside fails like 2.0
    // would.
    if (platform::ReadExecutableVersion(partial).parts != listed.version->parts) {
        platform::ClearReadOnlyAndDelete(partial);
        RaiseError(getL(contentKey) + "\n" + listed.path + " does not carry the version " + listed.version->ToString() +
                       " the signed release lists",
                   __LINE__);
    }
    // A new updater takes its execute permission from the running launcher, a client from the file
    // it is about to replace. It is set on the partial file, so the rename publishes a file that
    // is ready to run.
    fs::path reference = launcher ? options_.launcherExecutable : destination;
    platform::CopyExecutePermission(reference, partial);
    if (!platform::ReplaceFileDurably(partial, destination)) {
        platform::ClearReadOnlyAndDelete(partial);
        RaiseError(contentKey, __LINE__);
    }
}

void CUpdateThread::DownloadLauncherUpdater() {
    TRACE_FUNCTION();
    // The three settings are joined as they stand, without a separator, so the address and the
    // store path must bring their own slashes.
    std::string url = settings_.currentUpdateUrl + settings_.PatchStoreUrl + settings_.UpdaterFilename;
    fs::path destination = platform::JoinSetting(workingFolder_, "", settings_.UpdaterFilename);
    DownloadVerifiedExecutable(url, destination, LAUNCHER_DOWNLOADING, ReleaseRole::Updater,
                               "LAUNCHER_GET_FILE_SIZE_ERROR_MSG", "LAUNCHER_GET_FILE_CONTENT_ERROR_MSG");
}

void CUpdateThread::DownloadClientUpdater() {
    TRACE_FUNCTION();
    std::string url = settings_.currentUpdateUrl + settings_.PatchStoreUrl + settings_.GameFilename;
    fs::path gameFolder = platform::JoinSetting(workingFolder_, settings_.GameFolder);
    fs::path destination = platform::JoinSetting(workingFolder_, settings_.GameFolder, settings_.GameFilename);
    // The folder must exist before the download, because the partial file is written beside the
    // destination. An error in creating it is not reported at this point.
    if (!platform::IsFolder(gameFolder)) {
        std::error_code ec;
        fs::create_directories(gameFolder, ec);
    }
    DownloadVerifiedExecutable(url, destination, CLIENT_DOWNLOADING, ReleaseRole::Client,
                               "CLIENT_GET_FILE_SIZE_ERROR_MSG", "CLIENT_GET_FILE_CONTENT_ERROR_MSG");
}

void CUpdateThread::PrepareWorkingPlace() {
    TRACE_FUNCTION();
    // Creates the temporary folder when it is missing; an existing one is kept with its contents.
    // A failure to create it is not reported here.
    fs::path temp = TempFolder();
    if (!platform::IsFolder(temp)) {
        std::error_code ec;
        fs::create_directories(temp, ec);
    }
}

void CUpdateThread::ReleaseWorkingPlace() {
    TRACE_FUNCTION();
    // The temporary folder stays: later runs find their torrents and archives there.
}

}  // namespace launcher
