#pragma once
// Requests from the player or the system that the launcher stop: Ctrl+C and
// SIGTERM on POSIX systems, the console's control events (Ctrl+C, Ctrl+Break,
// the console closed, logoff, shutdown) on Windows.

namespace launcher::platform {

// `handler` runs in a signal handler or on a thread the system starts: it may
// only do lock-free work. A request no longer ends the process by itself.
void InstallStopRequestHandler(void (*handler)());
// Back to the system's default: a request ends the process.
void RemoveStopRequestHandler();

}  // namespace launcher::platform
