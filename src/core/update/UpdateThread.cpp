#include "core/update/UpdateThread.h"

#include <thread>

#include "core/locale/Localizer.h"
#include "core/release/SignatureVerifier.h"
#include "core/status/UpdateStatus.h"
#include "core/trace/CallTrace.h"
#include "core/trace/ErrorReport.h"
#include "platform/FileSystem.h"
#include "platform/Ping.h"

// The torrent session is complete here so that unique_ptr can destroy it.
#include "core/torrent/TorrentSession.h"

namespace launcher {

WorkerOptions DefaultWorkerOptions() {
    WorkerOptions options;
    options.launcherExecutable = platform::ExecutablePath();
    options.updatePublicKey = BuiltInUpdatePublicKey();
    options.ping = [](const std::string& host) { return platform::PingHost(host); };
    return options;
}

CUpdateThread::CUpdateThread(LauncherSettings settings, WorkerOptions options)
    : settings_(std::move(settings)),
      options_(std::move(options)),
      workingFolder_(settings_.programFolder),
      timings_(options_.reportTimings) {}

// Seeding ends with the worker: the session's status thread is joined before
// the session goes.
CUpdateThread::~CUpdateThread() = default;

void CUpdateThread::Run() {
    TRACE_FUNCTION();
    try {
        try {
            if (!timings_.Timed("release", [this] { return LoadRelease(); })) return;
            int launcherCurrent = timings_.Timed("launcher version", [this] { return CheckLauncherVersion(); });
            if (CurrentState() == UPDATE_FAILED || RunCanceled()) return;
            if (launcherCurrent == 0) {
                DownloadLauncherUpdater();
                RunLauncherUpdater();
                SetState(LAUNCHER_RESTARTING, -1);
                return;
            }
            RequireCurrentFormat();
            if (RunCanceled()) return;
            timings_.Timed("packs", [this] { UpdatePacks(); });
            if (RunCanceled()) return;
            timings_.Timed("client version", [this] {
                if (CheckClientVersion() == 0 && !RunCanceled()) DownloadClientUpdater();
            });
            if (CurrentState() != UPDATE_FAILED) {
                SetState(CHECK_VC_REDIST, -1);
                SetState(INSTALL_VC_REDIST, -1);
                SetState(CHECK_DIRECTX, -1);
                timings_.Timed("prerequisites", [this] { InstallPrerequisites(); });
            }
            // Also replaces a failure of the client check alone: the game can
            // still be played when only the server's version answer is missing.
            SetState(UPDATE_COMPLETED, -1);
            // The event was reset when this worker started, so a stop asked
            // for while the run was still busy is not lost here.
            updateStatus().StopEvent().Wait();
            ReleaseWorkingPlace();
        } catch (const LauncherError&) {
            throw;
        } catch (const std::exception& error) {
            // A library's or the system's own failure: it gets a report too.
            RecordError(getL("UNKNOWN_ERROR_MSG") + "\n" + error.what(), __LINE__);
            throw LauncherError();
        }
    } catch (const std::exception&) {
        updateStatus().StopEvent().Reset();
        // A cancel often meets a stage that is failing at the same moment; the
        // pause lets the front end's flag land so the run ends as the player asked.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        SetState(IsCanceled() ? UPDATE_CANCELED : UPDATE_FAILED, -1);
    }
}

}  // namespace launcher
