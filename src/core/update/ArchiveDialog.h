#pragma once
// What the patch install and the resources stages do when an archive will
// not open or unpack: the player decides (Retry, Exit), and a failed
// extraction is reported with the archive, the entry and why.

#include <filesystem>

#include "core/patch/archive/ArchiveTrouble.h"
#include "core/patch/archive/ExtractionOutcome.h"

namespace launcher {

class UpdateRun;

// Asks `run`'s player. Exit cancels the whole run, which the stages see
// through RunCanceled().
ArchiveTroubleHandler AskAboutArchive(UpdateRun& run);

// The report of a failed extraction: the usual message, then which archive
// and which entry, and why.
[[noreturn]] void RaiseExtractionError(const std::filesystem::path& archive, const ExtractionOutcome& outcome,
                                       int code);

}  // namespace launcher
