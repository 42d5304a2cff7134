#pragma once
// What the archive code cannot settle by itself. It names the trouble and the
// caller decides what happens next (ask the player, cancel the update, give
// up); the archive code never talks to the player or the published state.

#include <filesystem>
#include <functional>

namespace launcher {

enum class ArchiveTrouble {
    kSizeArchiveOpen,  // our reader cannot open the archive whose size is asked for
    kLibzipOpen,       // libzip cannot open the archive to extract
    kReaderOpen,       // our reader, the fallback, cannot open it either
    kEntryExtract,     // our reader could not write an entry whole
};

enum class ArchiveAnswer {
    kRetry,   // try the same step again
    kExit,    // stop: the operation ends as cancelled
    kGiveUp,  // go on without this step, as far as that is possible
};

// Asked once per failed attempt. An empty handler gives up every time.
using ArchiveTroubleHandler =
    std::function<ArchiveAnswer(ArchiveTrouble trouble, const std::filesystem::path& archive)>;

}  // namespace launcher
