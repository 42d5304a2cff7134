#pragma once
// The unpacked resources: refreshed from the resources pack after the
// passes whenever the live folder may not be the pack's (see ResourceFolder).

#include <cstdint>

#include "core/update/UpdateRun.h"

namespace launcher {

class ResourcesStage {
public:
    explicit ResourcesStage(UpdateRun& run) : run_(run) {}

    // Removes what an interrupted run left beside the live folder and
    // unpacks afresh when due; `packUpdated`: a pass of this run changed the
    // resources pack. The live folder is replaced only by a complete copy,
    // so it is never deleted here.
    void Refresh(bool packUpdated);
    void ExtractResources();

private:
    UpdateRun& run_;
    std::int64_t resourcesTotal_ = 0, resourcesDone_ = 0;
};

}  // namespace launcher
