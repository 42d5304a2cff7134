#include "app/window/GameLaunch.h"

#include "app/launcher/GameClient.h"
#include "core/settings/LauncherSettings.h"
#include "core/status/UpdateState.h"
#include "core/trace/CallTrace.h"

namespace launcher {

LaunchOutcome LaunchGame(int state, const std::function<bool()>& start) {
    TRACE_FUNCTION();
    // The button is enabled only in this state, but a click can arrive
    // just after the state has moved on.
    if (state != UPDATE_COMPLETED) return LaunchOutcome::kNotReady;
    return start() ? LaunchOutcome::kStarted : LaunchOutcome::kFailed;
}

bool StartClientOfCurrentSettings() { return StartGameClient(SettingsSnapshot()); }

}  // namespace launcher
