#pragma once
// The terminal shared by the status display (main thread) and the questions
// the worker asks: one lock, so a question is never torn by a redraw.

#include <mutex>
#include <string>

namespace launcher {

class Console {
public:
    explicit Console(bool interactive) : interactive_(interactive) {}

    bool interactive() const { return interactive_; }
    // Redraws the one status line in place on a terminal; elsewhere prints a
    // line when the text changed.
    void ShowStatus(const std::string& line);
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

}  // namespace launcher
