/*
 * SIGINT and SIGTERM both end in one plain function, reached through a file-level pointer. It runs
 * inside the signal handler, so it must keep to async-signal-safe calls.
 */
#include "platform/StopRequests.h"

#include <csignal>

namespace launcher::platform {
namespace {

void (*g_handler)() = nullptr;

extern "C" void OnStopSignal(int) {
    if (g_handler != nullptr) g_handler();
}

void SetStopAction(void (*action)(int)) {
    struct sigaction settings {};
    settings.sa_handler = action;
    sigemptyset(&settings.sa_mask);
    sigaction(SIGINT, &settings, nullptr);
    sigaction(SIGTERM, &settings, nullptr);
}

}  // namespace

void InstallStopRequestHandler(void (*handler)()) {
    // Stored before the signals are hooked, so the first one already finds it.
    g_handler = handler;
    SetStopAction(OnStopSignal);
}

void RemoveStopRequestHandler() { SetStopAction(SIG_DFL); }

}  // namespace launcher::platform
