/*
 * Tells how long this process has existed by subtracting its creation time from the current system
 * time, both converted from FILETIME to milliseconds.
 */
#include "platform/ProcessClock.h"

#include <windows.h>

namespace launcher::platform {
namespace {

double Milliseconds(const FILETIME& time) {
    // The two 32-bit halves form one 64-bit count; 25000 ticks give 2.5 ms.
    const auto ticks = (static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    return static_cast<double>(ticks) / 10000.0;  // 100 ns ticks
}

}  // namespace

std::optional<double> MillisecondsSinceProcessStart() {
    FILETIME created{};
    FILETIME exited{};
    FILETIME kernel{};
    FILETIME user{};
    if (!::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user)) return std::nullopt;
    FILETIME now{};
    ::GetSystemTimePreciseAsFileTime(&now);
    return Milliseconds(now) - Milliseconds(created);
}

}  // namespace launcher::platform
