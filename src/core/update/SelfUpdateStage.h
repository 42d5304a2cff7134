#pragma once
// Self-update: the launcher asks whether it is current, and when it is not,
// downloads the updater the signed release lists and hands over to it.

#include "core/update/UpdateRun.h"
#include "core/update/VerifiedExecutable.h"
#include "core/update/VersionVerdict.h"

namespace launcher {

class SelfUpdateStage {
public:
    explicit SelfUpdateStage(UpdateRun& run) : run_(run) {}

    // Outdated when the signed release lists a newer updater; the answer
    // cannot change that (a contradiction is logged). Without an answer the
    // launcher counts as current: the state tells the run to stop.
    VersionVerdict CheckLauncherVersion();
    void DownloadLauncherUpdater();
    // Starts the updater with the update command, naming this process to it.
    void RunLauncherUpdater();

private:
    UpdateRun& run_;
    ByteCount updaterBytes_;
};

}  // namespace launcher
