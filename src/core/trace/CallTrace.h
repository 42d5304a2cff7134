#pragma once
// Per-thread call-trace stack. Every function of ours opens with TRACE_FUNCTION()
// so that an error report can list the calls in progress. A push is a few
// stores into thread-local memory; nothing is allocated or formatted until an
// error is raised.

#include <string>
#include <string_view>

namespace launcher {

struct TraceFrame {
    const char* function;  // static string, never copied or freed
    const char* file;
    int line;
};

constexpr int kTraceCapacity = 100;
// At most this many frames are ever counted: a push made while the stack is
// this deep overwrites the last slot.
constexpr int kTraceMaxCounted = kTraceCapacity - 1;

void PushTraceFrame(const char* function, const char* file, int line) noexcept;
void PopTraceFrame() noexcept;

// Number of frames that the report lists for the calling thread.
int CountedTraceFrames() noexcept;
TraceFrame TraceFrameAt(int index) noexcept;

// One line per counted frame, outermost first: "name() (file, line N)\n".
std::string FormatCallTrace();

// A source path as reports name it: relative to src, without extension.
std::string_view SourceName(std::string_view file);
// " (File: core/update/PackIntegrity:132)": where a dialog was raised, for
// the player to quote; pass __FILE__.
std::string FileLineText(std::string_view file, int line);

class ScopedStackTrack {
public:
    ScopedStackTrack(const char* function, const char* file, int line) noexcept {
        PushTraceFrame(function, file, line);
    }
    virtual ~ScopedStackTrack() { PopTraceFrame(); }
    ScopedStackTrack(const ScopedStackTrack&) = delete;
    ScopedStackTrack& operator=(const ScopedStackTrack&) = delete;
};

}  // namespace launcher

#define LAUNCHER_TRACE_CONCAT2(a, b) a##b
#define LAUNCHER_TRACE_CONCAT(a, b) LAUNCHER_TRACE_CONCAT2(a, b)
#define TRACE_FUNCTION()                                                                                               \
    ::launcher::ScopedStackTrack LAUNCHER_TRACE_CONCAT(launcher_trace_frame_, __LINE__)(__PRETTY_FUNCTION__, __FILE__, \
                                                                                        __LINE__)
