#pragma once
// Free space first: a pass that cannot fit stops before it downloads, with
// the folder, the space it needs and the space there is, instead of failing
// half-way through a download or an extraction.

#include "core/update/UpdateRun.h"

namespace launcher {

// Raises when the temporary folder's file system cannot hold the archives of
// the pass's outdated and corrupted packs, what they unpack to and the
// rebuilt packs.
void CheckFreeSpace(const UpdateRun& run);

}  // namespace launcher
