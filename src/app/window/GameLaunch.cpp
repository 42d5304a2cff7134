/*
 * Decides whether Play may start the client, starts it, and wraps its process so that the window
 * can poll for the end without blocking.
 */
#include "app/window/GameLaunch.h"

#include "app/launcher/GameClient.h"
#include "core/settings/LauncherSettings.h"
#include "core/status/UpdateState.h"
#include "core/trace/CallTrace.h"
#include "platform/Processes.h"

namespace launcher {
namespace {

class StartedProcess : public StartedGame {
public:
    explicit StartedProcess(platform::ProcessHandle process) : process_(std::move(process)) {}

    std::optional<int> ExitCode() override {
        // A zero wait only asks whether the process has ended. The code is kept, so later calls
        // leave the process alone; an exit without a readable code becomes -1, which still counts
        // as ended.
        if (!exitCode_ && process_.Wait(std::chrono::milliseconds(0)) == platform::ProcessHandle::WaitResult::kExited)
            exitCode_ = process_.ExitCode().value_or(-1);
        return exitCode_;
    }

private:
    platform::ProcessHandle process_;
    std::optional<int> exitCode_;
};

}  // namespace

LaunchOutcome LaunchGame(int state, const std::function<bool()>& start) {
    TRACE_FUNCTION();
    // The button is enabled only in this state, but a click can arrive
    // just after the state has moved on.
    if (state != UPDATE_COMPLETED) return LaunchOutcome::kNotReady;
    // `start` is called only in the completed state, so a refused click has no side effects.
    return start() ? LaunchOutcome::kStarted : LaunchOutcome::kFailed;
}

std::unique_ptr<StartedGame> StartClientOfCurrentSettings() {
    TRACE_FUNCTION();
    platform::ProcessHandle process = StartGameClient(SettingsSnapshot());
    if (!process.valid()) return nullptr;
    return std::make_unique<StartedProcess>(std::move(process));
}

}  // namespace launcher
