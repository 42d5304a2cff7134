/*
 * Prints status lines, messages and questions so that they do not mix on one terminal. ShowStatus,
 * Error and Ask hold the same mutex while they write, and the latter two end an open status line
 * first. Status goes to standard output, messages and prompts to standard error.
 */
#include "app/launcher/Console.h"

#include <cstdio>
#include <iostream>
#include <string_view>
#include <utility>

#include "app/launcher/TerminalText.h"
#include "core/trace/Log.h"

namespace launcher {

// The caller must already hold mutex_, which cannot be locked twice by one thread.
void Console::EndStatusLineLocked() {
    if (statusLineOpen_) {
        std::fputs("\n", stdout);
        std::fflush(stdout);
        statusLineOpen_ = false;
    }
}

void Console::ShowStatus(const std::string& text) {
    // One line: a line break would defeat the redraw in place.
    const std::string line = PrintableLine(text);
    std::lock_guard lock(mutex_);
    if (interactive_) {
        // Returns to the first column and erases to the line's end, so a shorter text leaves
        // nothing of a longer one.
        std::fprintf(stdout, "\r\033[K%s", line.c_str());
        statusLineOpen_ = true;
    } else if (line != lastStatus_) {
        std::fprintf(stdout, "%s\n", line.c_str());
    }
    lastStatus_ = line;
    std::fflush(stdout);
}

void Console::Error(const std::string& text) {
    std::lock_guard lock(mutex_);
    EndStatusLineLocked();
    std::fprintf(stderr, "%s\n", PrintableText(text).c_str());
    std::fflush(stderr);
}

bool Console::Ask(const std::string& prompt, std::string& answer) {
    // Held until the answer is read, so status redraws wait as well.
    std::lock_guard lock(mutex_);
    EndStatusLineLocked();
    std::fputs(PrintableText(prompt).c_str(), stderr);
    std::fflush(stderr);
    return static_cast<bool>(std::getline(std::cin, answer));
}

ConsoleLogSink::ConsoleLogSink(std::shared_ptr<Console> console) {
    SetLogSink([console = std::move(console)](std::string_view line) { console->Error(std::string(line)); });
}

ConsoleLogSink::~ConsoleLogSink() { SetLogSink({}); }

}  // namespace launcher
