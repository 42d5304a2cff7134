#pragma once
// For the start-up benchmark: with LAUNCHER_REPORT_FIRST_PAINT set, the first
// paint of the main window prints "first-paint-ms <ms since the process
// started>" on standard output, once.

namespace launcher {

void ReportFirstPaintOnce();

}  // namespace launcher
