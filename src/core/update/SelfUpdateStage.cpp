/*
 * Checks whether the running launcher is current and, when it is not, fetches the updater and
 * starts it. CheckLauncherVersion combines the server's answer with the signed release,
 * DownloadLauncherUpdater stores the verified updater in the working folder, and
 * RunLauncherUpdater starts it from the same path. The download has to come before the start.
 * Settings, server access and state reports all go through the shared run object.
 */
#include "core/update/SelfUpdateStage.h"

#include "core/locale/Localizer.h"
#include "core/protocol/ServerQuestions.h"
#include "core/status/UpdateStatus.h"
#include "core/trace/CallTrace.h"
#include "core/trace/ErrorReport.h"
#include "core/update/ReleaseDecisions.h"
#include "core/update/StageError.h"
#include "core/update/StageErrorCodes.h"
#include "core/update/UpdaterMode.h"
#include "platform/ExecutableVersion.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/ProcessIdentity.h"
#include "platform/Processes.h"

namespace launcher {
namespace fs = std::filesystem;
namespace codes = stage_codes;

// The version is read from the launcher's executable file, put into the question and then compared
// with the listed updater, so the server and the release judge the same number.
VersionVerdict SelfUpdateStage::CheckLauncherVersion() {
    TRACE_FUNCTION();
    run_.SetState(LAUNCHER_CHECKING, -1);
    const LauncherSettings& settings = run_.Settings();
    platform::FileVersion version = platform::ReadExecutableVersion(run_.Options().launcherExecutable);
    std::string url = LauncherQuestion(settings.currentUpdateUrl, settings.InfoUrl, version.ToString());
    std::optional<std::string> answer = run_.AskServer(url);
    // Without an answer "outdated" would start a download from a server that
    // cannot be reached.
    if (!answer) return VersionVerdict::kCurrent;
    const ReleaseFile* updater = run_.ListedExecutable(settings.UpdaterFilename, ReleaseRole::kUpdater);
    // Stays empty when no updater is listed, which tells DecideVersion that the release has no
    // opinion. A listed 2.1 against a running 2.0 gives true, an equal version gives false.
    std::optional<bool> releaseOutdated;
    if (updater) releaseOutdated = updater->version->parts > version.parts;
    // A parsed answer of 0 means outdated, so the comparison turns it into the yes or no that
    // DecideVersion takes.
    VersionDecision decision = DecideVersion(ParseVersionAnswer(*answer) == 0, releaseOutdated);
    // A contradiction is just noted; the verdict returned below already has the decision in it.
    if (decision.contradictsRelease) {
        run_.NoteContradiction("launcher version", *answer,
                               updater
                                   ? "updater " + updater->version->ToString() + ", this launcher " + version.ToString()
                                   : "no updater listed");
    }
    return decision.outdated ? VersionVerdict::kOutdated : VersionVerdict::kCurrent;
}

void SelfUpdateStage::DownloadLauncherUpdater() {
    TRACE_FUNCTION();
    const LauncherSettings& settings = run_.Settings();
    std::string url = settings.currentUpdateUrl + settings.PatchStoreUrl + settings.UpdaterFilename;
    fs::path destination = platform::JoinSetting(run_.WorkingFolder(), "", settings.UpdaterFilename);
    // Passes the strict updater role along with this stage's own byte counter, which outlives the
    // call because it is a member.
    DownloadVerifiedExecutable(run_, url, destination, LAUNCHER_DOWNLOADING, ReleaseRole::kUpdater,
                               "LAUNCHER_GET_FILE_SIZE_ERROR_MSG", "LAUNCHER_GET_FILE_CONTENT_ERROR_MSG",
                               updaterBytes_);
}

void SelfUpdateStage::RunLauncherUpdater() {
    TRACE_FUNCTION();
    // Settings.xml stays: the updater and the new launcher download the
    // server's file afresh, and it is the last verified copy they fall back
    // on when that fails (the updater learns the launcher's file name from it).
    const LauncherSettings& settings = run_.Settings();
    // Must be built from the same settings as the destination in DownloadLauncherUpdater, or the
    // start would look for a file that was not downloaded.
    fs::path updater = platform::JoinSetting(run_.WorkingFolder(), "", settings.UpdaterFilename);
    // Gives the updater this process's id through its environment, so it can tell which launcher
    // started it.
    const platform::EnvironmentChanges handOver = {
        {kLauncherPidVariable, std::to_string(platform::CurrentProcessId())}};
    platform::ProcessHandle process =
        platform::StartProcess(updater, {settings.UpdateCommand}, run_.WorkingFolder(), handOver);
    if (!process.valid()) {
        // Looks for the cause only after the start has failed. A missing or non-executable file is
        // reported with its path, anything else with the general update error; the separate codes
        // keep the two apart in a report.
        if (!platform::Exists(updater) || !platform::IsExecutableByUs(updater)) {
            throw StageError(getL("ERROR_ACCESS_DENIED") + updater.string(), codes::kUpdaterNotRunnable);
        }
        throw StageError("UPDATE_ERROR_MSG", codes::kUpdaterNotStarted);
    }
}

}  // namespace launcher
