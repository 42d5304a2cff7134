#pragma once
// Builds the new version of a file from its current version and a VCDIFF
// delta, streaming: the delta is read piece by piece, the current file only
// where the delta copies from it, and the result goes straight into `target`.
// The current file is never written.

#include <filesystem>

#include "core/status/Progress.h"

namespace launcher {

// Error codes the player sees in the error box; fixed numbers, so support can
// tell the causes apart whatever the source layout.
inline constexpr int kLineTargetNotCreated = 1863;
inline constexpr int kLineSourceTooShort = 1924;
inline constexpr int kLineDeltaRefused = 1959;

// Failures leave by RaiseError: "FILEACCESS_ERROR_MSG" when the source or the
// delta cannot be opened or read, ("UPDATE_ERROR_MSG", kLineTargetNotCreated)
// when the target cannot be created, kLineSourceTooShort when the source ends
// before a stretch the delta copies, kLineDeltaRefused when the delta is
// refused or ends inside a window. `progress`
// hears of every delta piece; a stop request or the cancel flag ends the
// patch with UpdateCanceled. A target left by a failure is partial: the
// caller must not install it.
void PatchFile(const std::filesystem::path& source, const std::filesystem::path& delta,
               const std::filesystem::path& target, const ProgressCallback& progress);

}  // namespace launcher
