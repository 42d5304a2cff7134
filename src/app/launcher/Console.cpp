#include "app/launcher/Console.h"

#include <cstdio>
#include <iostream>

namespace launcher {

void Console::EndStatusLineLocked() {
    if (statusLineOpen_) {
        std::fputs("\n", stdout);
        std::fflush(stdout);
        statusLineOpen_ = false;
    }
}

void Console::ShowStatus(const std::string& line) {
    std::lock_guard lock(mutex_);
    if (interactive_) {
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
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
}

bool Console::Ask(const std::string& prompt, std::string& answer) {
    std::lock_guard lock(mutex_);
    EndStatusLineLocked();
    std::fputs(prompt.c_str(), stderr);
    std::fflush(stderr);
    return static_cast<bool>(std::getline(std::cin, answer));
}

}  // namespace launcher
