#pragma once
// Runtime packages the game needs: probed, downloaded, checked against their
// published digest before anything runs them, unpacked and installed.

#include "core/update/UpdateRun.h"

namespace launcher {

class PrerequisitesStage {
public:
    explicit PrerequisitesStage(UpdateRun& run) : run_(run) {}

    // Each prerequisite of the options whose probe file is missing; a
    // package that does not match its digest is never run.
    void InstallPrerequisites();

private:
    UpdateRun& run_;
};

}  // namespace launcher
