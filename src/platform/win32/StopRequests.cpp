#include "platform/StopRequests.h"

#include <windows.h>

#include <atomic>

namespace launcher::platform {
namespace {

std::atomic<void (*)()> g_handler{nullptr};

// Runs on a thread the system starts for the event. Returning TRUE keeps the
// process alive for Ctrl+C and Ctrl+Break; after a closed console, a logoff or
// a shutdown the system ends it anyway once this returns, so the launcher
// gets the moments until then to stop its update.
BOOL WINAPI OnConsoleEvent(DWORD) {
    if (auto handler = g_handler.load()) handler();
    return TRUE;
}

}  // namespace

void InstallStopRequestHandler(void (*handler)()) {
    g_handler = handler;
    ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

void RemoveStopRequestHandler() {
    ::SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
    g_handler = nullptr;
}

}  // namespace launcher::platform
