#pragma once
// The update worker: one straight sequence of stages (release, launcher check
// and self-update, pack checks and patching, resources, client check,
// prerequisites), then an idle wait on the stop event while the torrent
// session keeps seeding. Each stage is a class of its own working on the
// run's shared UpdateRun; this object holds them and lists them in Run().
// It never touches a window; it publishes through the UpdateStatus and asks
// the player through the QuestionSink it is given, both on its UpdateRun.

#include "core/settings/LauncherSettings.h"
#include "core/update/ClientStage.h"
#include "core/update/DownloadStage.h"
#include "core/update/PackCheckStage.h"
#include "core/update/PatchInstallStage.h"
#include "core/update/PrerequisitesStage.h"
#include "core/update/ReleaseStage.h"
#include "core/update/ResourcesStage.h"
#include "core/update/SelfUpdateStage.h"
#include "core/update/UpdateRun.h"
#include "core/update/WholePackCheck.h"
#include "core/update/WorkerOptions.h"

namespace launcher {

class CUpdateThread {
public:
    // `status` and `questions` outlive the worker.
    CUpdateThread(LauncherSettings settings, WorkerOptions options, UpdateStatus& status, QuestionSink& questions);
    CUpdateThread(const CUpdateThread&) = delete;
    CUpdateThread& operator=(const CUpdateThread&) = delete;

    // The worker thread's body.
    void Run();
    // The passes over the packs: checksums (and the full check when asked
    // for), the server's word, then download, extraction, patching and the
    // move into place, until every pack is current; then the resources.
    void UpdatePacks();

    // The run's context and its stages, for tests that drive one stage.
    UpdateRun& Context() { return run_; }
    ReleaseStage& Release() { return release_; }
    SelfUpdateStage& SelfUpdate() { return selfUpdate_; }
    PackCheckStage& PackCheck() { return packCheck_; }
    WholePackCheck& WholeCheck() { return wholeCheck_; }
    PatchInstallStage& PatchInstall() { return patchInstall_; }
    ClientStage& Client() { return client_; }
    PrerequisitesStage& Prerequisites() { return prerequisites_; }

private:
    void RunStages();
    // One pass over the outdated and corrupted packs; false when cancelled.
    bool InstallPass();

    // First, so that it outlives every stage that refers to it.
    UpdateRun run_;
    ReleaseStage release_{run_};
    SelfUpdateStage selfUpdate_{run_};
    PackCheckStage packCheck_{run_};
    WholePackCheck wholeCheck_{run_, packCheck_};
    DownloadStage download_{run_};
    PatchInstallStage patchInstall_{run_};
    ResourcesStage resources_{run_};
    ClientStage client_{run_};
    PrerequisitesStage prerequisites_{run_};
};

}  // namespace launcher
