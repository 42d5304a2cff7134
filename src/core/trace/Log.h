#pragma once
// The core's diagnostics (settings that fell back, skipped archive entries)
// go through one sink: standard error unless the front end installs its own,
// so a window can show them later without the core knowing about windows.

#include <functional>
#include <string_view>

namespace launcher {

using LogSink = std::function<void(std::string_view line)>;

// Replaces the sink; an empty one puts standard error back. Safe to call
// while other threads log.
void SetLogSink(LogSink sink);

// One line, without its line end.
void LogLine(std::string_view line);

}  // namespace launcher
