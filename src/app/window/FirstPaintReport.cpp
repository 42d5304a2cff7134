/*
 * Prints, when an environment variable asks for it, how long the process had run at the first
 * call.
 */
#include "app/window/FirstPaintReport.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/ProcessClock.h"

namespace launcher {

void ReportFirstPaintOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        // An unset variable uses up the once flag too.
        if (std::getenv("LAUNCHER_REPORT_FIRST_PAINT") == nullptr) return;
        if (std::optional<double> elapsed = platform::MillisecondsSinceProcessStart()) {
            std::printf("first-paint-ms %.1f\n", *elapsed);
            std::fflush(stdout);
        }
    });
}

}  // namespace launcher
