#include "core/update/UpdateThread.h"

#include <thread>

#include "core/locale/Localizer.h"
#include "core/status/UpdateStatus.h"
#include "core/trace/CallTrace.h"
#include "core/trace/ErrorReport.h"
#include "core/update/StageError.h"
#include "core/update/StageErrorCodes.h"

namespace launcher {

CUpdateThread::CUpdateThread(LauncherSettings settings, WorkerOptions options, UpdateStatus& status,
                             QuestionSink& questions)
    : run_(std::move(settings), std::move(options), status, questions) {}

void CUpdateThread::Run() {
    TRACE_FUNCTION();
    // The downloads and the delta decoder below the stages end on this run's flag.
    CancelScope cancelScope(run_.Status());
    ErrorReport& errors = run_.Status().Errors();
    try {
        try {
            // The one place where a failure becomes the run's report.
            ReportingStageErrors(errors, [this] { RunStages(); });
        } catch (const LauncherError&) {
            throw;
        } catch (const std::exception& error) {
            // A library's or the system's own failure: it gets a report too.
            errors.Record(getL("UNKNOWN_ERROR_MSG") + "\n" + error.what(), stage_codes::kUnexpectedFailure,
                          FormatCallTrace());
            throw LauncherError();
        }
    } catch (const std::exception&) {
        run_.Status().StopEvent().Reset();
        // A cancel often meets a stage that is failing at the same moment; the
        // pause lets the front end's flag land so the run ends as the player asked.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        run_.SetState(run_.IsCanceled() ? UPDATE_CANCELED : UPDATE_FAILED, -1);
    }
}

void CUpdateThread::RunStages() {
    TRACE_FUNCTION();
    const StageTimings& timings = run_.Timings();
    if (!timings.Timed("release", [this] { return release_.LoadRelease(); })) return;
    VersionVerdict launcher = timings.Timed("launcher version", [this] { return selfUpdate_.CheckLauncherVersion(); });
    if (run_.CurrentState() == UPDATE_FAILED || run_.RunCanceled()) return;
    if (launcher == VersionVerdict::kOutdated) {
        selfUpdate_.DownloadLauncherUpdater();
        selfUpdate_.RunLauncherUpdater();
        run_.SetState(LAUNCHER_RESTARTING, -1);
        return;
    }
    release_.RequireCurrentFormat();
    release_.RequireSettingsNameEveryPack();
    if (run_.RunCanceled()) return;
    timings.Timed("packs", [this] { UpdatePacks(); });
    if (run_.RunCanceled()) return;
    timings.Timed("client version", [this] {
        if (client_.CheckClientVersion() == VersionVerdict::kOutdated && !run_.RunCanceled())
            client_.DownloadClientUpdater();
    });
    if (run_.CurrentState() != UPDATE_FAILED) {
        run_.SetState(CHECK_VC_REDIST, -1);
        run_.SetState(INSTALL_VC_REDIST, -1);
        run_.SetState(CHECK_DIRECTX, -1);
        timings.Timed("prerequisites", [this] { prerequisites_.InstallPrerequisites(); });
    }
    // Also replaces a failure of the client check alone: the game can
    // still be played when only the server's version answer is missing.
    run_.SetState(UPDATE_COMPLETED, -1);
    // The event was reset when this worker started, so a stop asked
    // for while the run was still busy is not lost here. The temporary
    // folder stays afterwards: later runs find their torrents and archives there.
    run_.Status().StopEvent().Wait();
}

void CUpdateThread::UpdatePacks() {
    TRACE_FUNCTION();
    const StageTimings& timings = run_.Timings();
    const bool verifyAll = run_.Options().verifyAllPacks;
    packCheck_.StartPasses();
    wholeCheck_.StartPasses();
    run_.outdated.clear();
    run_.corrupted.clear();
    std::set<std::string> touched;
    if (verifyAll) wholeCheck_.RequirePackDigests();
    packCheck_.LoadCorruptedList();
    timings.Timed("checksums", [this] { packCheck_.CalculateClientAdler32(); });
    // Once, before the first pass: what the passes fetch is vouched for by
    // the signed release already.
    if (verifyAll && !run_.RunCanceled()) timings.Timed("whole pack check", [this] { wholeCheck_.CheckPacksWhole(); });
    if (!run_.RunCanceled()) {
        for (;;) {
            if (timings.Timed("pack verdicts", [this] { return packCheck_.CheckPacksActuality(); }) ||
                run_.RunCanceled())
                break;
            touched.insert(run_.outdated.begin(), run_.outdated.end());
            touched.insert(run_.corrupted.begin(), run_.corrupted.end());
            if (!InstallPass()) break;
            packCheck_.DeleteCorruptedList();
            run_.outdated.clear();
            run_.corrupted.clear();
            packCheck_.LoadCorruptedList();
            timings.Timed("checksums", [this] { packCheck_.CalculateClientAdler32(); });
            if (run_.RunCanceled()) break;
        }
    }
    if (verifyAll && !run_.RunCanceled()) wholeCheck_.ReportRepairs();
    resources_.Refresh(touched.count(run_.Settings().ResourcesPack) != 0);
}

bool CUpdateThread::InstallPass() {
    TRACE_FUNCTION();
    download_.PrepareWorkingPlace();
    download_.DownloadUpdate();
    if (run_.RunCanceled()) return false;
    patchInstall_.ExtractUpdate();
    if (run_.RunCanceled()) return false;
    patchInstall_.InstallUpdate();
    patchInstall_.FinalizeUpdate();
    return !run_.RunCanceled();
}

}  // namespace launcher
