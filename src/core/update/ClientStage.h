#pragma once
// The client executable: asked about after the packs, and downloaded when
// the signed release lists another one than the installed.

#include "core/update/UpdateRun.h"
#include "core/update/VerifiedExecutable.h"
#include "core/update/VersionVerdict.h"

namespace launcher {

class ClientStage {
public:
    explicit ClientStage(UpdateRun& run) : run_(run) {}

    // Outdated when missing, or when the release lists a client other than
    // the installed one. Without an answer the game stays playable unless
    // the release says otherwise.
    VersionVerdict CheckClientVersion();
    void DownloadClientUpdater();

private:
    UpdateRun& run_;
    ByteCount clientBytes_;
};

}  // namespace launcher
