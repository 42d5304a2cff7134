#include "core/trace/CallTrace.h"

#include <cstdio>
#include <string_view>

namespace launcher {
namespace {

// Zero-initialised for every thread. `depth` is the real nesting depth; the
// counted frames are min(depth, kTraceMaxCounted). Keeping the real depth lets
// pops stay balanced after the stack has overflowed.
struct TraceStack {
    int depth;
    TraceFrame frames[kTraceCapacity];
};

thread_local TraceStack t_stack{};

// __PRETTY_FUNCTION__ carries the return type and the parameter list; the
// report wants the qualified name alone, as in "CUpdateThread::Run".
std::string_view QualifiedName(std::string_view pretty) {
    std::size_t open = pretty.find('(');
    if (open == std::string_view::npos) {
        return pretty;
    }
    std::string_view head = pretty.substr(0, open);
    int templateDepth = 0;
    for (std::size_t i = head.size(); i-- > 0;) {
        char c = head[i];
        if (c == '>') {
            ++templateDepth;
        } else if (c == '<') {
            --templateDepth;
        } else if (c == ' ' && templateDepth == 0) {
            return head.substr(i + 1);
        }
    }
    return head;
}

}  // namespace

std::string_view SourceName(std::string_view file) {
    std::size_t slash = file.find_last_of("/\\");
    std::size_t dot = file.rfind('.');
    if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
        file = file.substr(0, dot);
    }
    // A build that names its sources relative to the build folder (a
    // compiler cache does) leaves "../" steps before them.
    while (file.starts_with("../")) {
        file.remove_prefix(3);
    }
    if (file.starts_with("src/")) {
        file.remove_prefix(4);
    }
    return file;
}

std::string FileLineText(std::string_view file, int line) {
    std::string text = " (File: ";
    text.append(SourceName(file)).append(":").append(std::to_string(line)).append(")");
    return text;
}

void PushTraceFrame(const char* function, const char* file, int line) noexcept {
    TraceStack& stack = t_stack;
    int slot = stack.depth < kTraceMaxCounted ? stack.depth : kTraceMaxCounted;
    stack.frames[slot] = TraceFrame{function, file, line};
    ++stack.depth;
}

void PopTraceFrame() noexcept {
    if (t_stack.depth > 0) {
        --t_stack.depth;
    }
}

int CountedTraceFrames() noexcept { return t_stack.depth < kTraceMaxCounted ? t_stack.depth : kTraceMaxCounted; }

TraceFrame TraceFrameAt(int index) noexcept { return t_stack.frames[index]; }

std::string FormatCallTrace() {
    std::string text;
    int counted = CountedTraceFrames();
    for (int i = 0; i < counted; ++i) {
        const TraceFrame& frame = t_stack.frames[i];
        std::string_view name = QualifiedName(frame.function ? frame.function : "");
        std::string_view file = SourceName(frame.file ? frame.file : "");
        char lineText[32];
        std::snprintf(lineText, sizeof lineText, "%u", static_cast<unsigned>(frame.line));
        text.append(name).append("() (").append(file).append(", line ").append(lineText).append(")\n");
    }
    return text;
}

}  // namespace launcher
