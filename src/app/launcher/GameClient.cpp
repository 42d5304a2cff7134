/*
 * Works out from the settings where the game client lies and starts it there with its two fixed
 * arguments.
 */
#include "app/launcher/GameClient.h"

#include "core/trace/CallTrace.h"
#include "platform/FileSystem.h"

namespace launcher {

std::vector<std::string> ClientStartArguments() { return {LAUNCHER_CLIENT_START_SWITCH, LAUNCHER_CLIENT_START_TOKEN}; }

std::optional<std::filesystem::path> GameClientPath(const LauncherSettings& settings) {
    return platform::JoinInside(settings.programFolder, settings.GameFolder, settings.GameFilename);
}

platform::ProcessHandle StartGameClient(const LauncherSettings& settings) {
    TRACE_FUNCTION();
    std::optional<std::filesystem::path> client = GameClientPath(settings);
    // A path outside the installation starts nothing and gives an empty handle, so callers need
    // only check the handle.
    if (!client) return {};
    // The client finds its files relative to its own folder.
    return platform::StartProcess(*client, ClientStartArguments(), client->parent_path());
}

}  // namespace launcher
