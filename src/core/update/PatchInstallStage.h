#pragma once
// Installing a pass: unpack the archives, rebuild the outdated packs from
// their deltas beside the old ones, then move every new pack into place.
// Nothing moves unless every archive of the pass came out whole and checked:
// a pack on disk is always complete, old or new.

#include <cstdint>

#include "core/update/UpdateRun.h"

namespace launcher {

class PatchInstallStage {
public:
    explicit PatchInstallStage(UpdateRun& run) : run_(run) {}

    // Unpacks the patch archives of the outdated packs and the whole
    // archives of the corrupted ones into the temporary folder.
    void ExtractUpdate();
    // Rebuilds every outdated pack from its delta, beside the old one.
    void InstallUpdate();
    // Moves every rebuilt and every whole pack over the old one.
    void FinalizeUpdate();

private:
    UpdateRun& run_;
    // Bytes unpacked and patched, for the progress; patching counts against
    // what the extraction unpacked.
    std::int64_t extractTotal_ = 0, extractDone_ = 0;
    std::int64_t appliedSoFar_ = 0;
};

}  // namespace launcher
