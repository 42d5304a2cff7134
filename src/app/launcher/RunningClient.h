#pragma once
// The start-up's check for a running game client: the update rewrites the
// client's files, so a client still running is ended first, with the
// player's consent, or the launcher ends instead.

#include <functional>
#include <string>

#include "platform/Processes.h"

namespace launcher {

struct RunningClientHooks {
    // A running client, or an invalid handle when there is none.
    std::function<platform::ProcessHandle()> find;
    // Ends the client and waits for it (5000 ms at most); true once it has ended.
    std::function<bool(platform::ProcessHandle&)> end;
    // A question with "Exit" (8) and the button of the locale key `secondKey` (4).
    std::function<int(const std::string& caption, const std::string& message, const std::string& secondKey)> ask;
};

// `ask` with the client of `gameFilename` among the player's own processes,
// ended by force.
RunningClientHooks PlayerClientHooks(
    const std::string& gameFilename,
    std::function<int(const std::string&, const std::string&, const std::string&)> ask);

// True when the launcher must end now: the player did not let the client be
// ended, or it could not be ended and the player gave up.
bool CheckRunningClient(const RunningClientHooks& hooks);

}  // namespace launcher
