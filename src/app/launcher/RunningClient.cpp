#include "app/launcher/RunningClient.h"

#include <chrono>

#include "core/locale/Localizer.h"
#include "core/status/UserQuestion.h"
#include "core/trace/CallTrace.h"
#include "platform/OwnProcesses.h"

namespace launcher {
namespace {

// A forced end is immediate; the bound only covers a client stuck in the
// kernel (on a dead network drive, say), which the player is then asked about.
constexpr auto kClientEndWait = std::chrono::milliseconds(5000);
// The answer of the button right of "Exit" ("OK" or "Retry" here).
constexpr int kSecondButton = kDialogRetry;

}  // namespace

RunningClientHooks PlayerClientHooks(
    const std::string& gameFilename,
    std::function<int(const std::string&, const std::string&, const std::string&)> ask) {
    RunningClientHooks hooks;
    hooks.find = [gameFilename] { return platform::OpenOwnProcessByName(gameFilename); };
    hooks.end = [](platform::ProcessHandle& client) {
        return client.Terminate() && client.Wait(kClientEndWait) == platform::ProcessHandle::WaitResult::kExited;
    };
    hooks.ask = std::move(ask);
    return hooks;
}

bool CheckRunningClient(const RunningClientHooks& hooks) {
    TRACE_FUNCTION();
    bool asked = false;
    for (;;) {
        platform::ProcessHandle client = hooks.find();
        if (!client.valid()) return false;
        // One question for all clients: a second one found after the first
        // was ended goes without asking again.
        if (!asked) {
            asked = true;
            if (hooks.ask(getL("Error"), getL("FindClientVarnel"), "OK") != kSecondButton) return true;
        }
        if (hooks.end(client)) continue;
        if (hooks.ask(getL("Error"), getL("KillProcessClientVarnelFail"), "Retry") != kSecondButton) return true;
    }
}

}  // namespace launcher
