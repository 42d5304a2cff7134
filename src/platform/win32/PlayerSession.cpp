/*
 * Answers questions about the player's session: the display checks have fixed results, while
 * folder access is tested by really making a file.
 */
#include "platform/PlayerSession.h"

#include "platform/File.h"
#include "platform/FileSystem.h"

namespace launcher::platform {

// A Windows session always has its desktop.
bool DisplayServerReachable() { return true; }

bool X11DisplayReachable(std::string_view) { return false; }

// True only if the probe file could be both created and deleted again.
bool PlayerCanWriteFolder(const std::filesystem::path& folder) {
    std::optional<std::filesystem::path> probe = MakeUniqueFile(folder, ".write-check-");
    return probe && ClearReadOnlyAndDelete(*probe);
}

}  // namespace launcher::platform
