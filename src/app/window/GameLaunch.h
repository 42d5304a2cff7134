#pragma once
// Play: the game client starts once the update has completed, and what the
// window does then (hide to the tray, or show why the client did not start).

#include <functional>
#include <memory>
#include <optional>

namespace launcher {

enum class LaunchOutcome {
    kNotReady,  // the update has not completed: nothing happens
    kStarted,   // the window goes to the tray and the launcher keeps seeding
    kFailed,    // the window stays and shows "FILEACCESS_ERROR_MSG"
};

// `state`: the published state as Play was pressed; `start` starts the client.
LaunchOutcome LaunchGame(int state, const std::function<bool()>& start);

// A started game client, as the window follows it.
class StartedGame {
public:
    virtual ~StartedGame() = default;
    // Nothing while the client runs; then its exit code (128 + the number of
    // the signal that ended it).
    virtual std::optional<int> ExitCode() = 0;
};

// Starts the client of the current settings (directly, in its own folder,
// with its start-up argument); null when it could not be started.
std::unique_ptr<StartedGame> StartClientOfCurrentSettings();

}  // namespace launcher
