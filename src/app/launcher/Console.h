#pragma once
// The terminal shared by the status display (main thread) and the questions
// the worker asks: one lock, so a question is never torn by a redraw. Every
// text is printed as PrintableText: most of it comes from the update server.

#include <memory>
#include <mutex>
#include <string>

namespace launcher {

class Console {
public:
    explicit Console(bool interactive) : interactive_(interactive) {}

    bool Interactive() const { return interactive_; }
    // Redraws the one status line in place on a terminal; elsewhere prints a
    // line when the text changed.
    void ShowStatus(const std::string& text);
    // A message on standard error, on a line of its own.
    void Error(const std::string& text);
    // Prints the prompt and reads one answer line; false at end of input.
    bool Ask(const std::string& prompt, std::string& answer);

private:
    void EndStatusLineLocked();

    std::mutex mutex_;
    bool interactive_;
    bool statusLineOpen_ = false;
    std::string lastStatus_;
};

// Routes the core's diagnostics (LogLine) through the console while it
// lives, so that they are filtered like every other text and end an open
// status line instead of tearing it. Standard error takes them back after.
class ConsoleLogSink {
public:
    explicit ConsoleLogSink(std::shared_ptr<Console> console);
    ~ConsoleLogSink();
    ConsoleLogSink(const ConsoleLogSink&) = delete;
    ConsoleLogSink& operator=(const ConsoleLogSink&) = delete;
};

}  // namespace launcher
