#pragma once
// Work done ahead on one thread of its own while the application connects
// to the display, which mostly waits: reading the font configuration and
// decoding the first pictures are then off the way to the window's first
// picture. One thread, not one per job: the machine may have two cores, and
// the display server needs one of them meanwhile.

#include <functional>
#include <thread>
#include <vector>

namespace launcher {

class WarmUp {
public:
    // Starts running `jobs` in turn.
    explicit WarmUp(std::vector<std::function<void()>> jobs);
    // Waits for the jobs.
    ~WarmUp();
    WarmUp(const WarmUp&) = delete;
    WarmUp& operator=(const WarmUp&) = delete;

private:
    std::thread thread_;
};

// Has fontconfig read the system's font configuration, which Qt's font
// database reads on its first use otherwise. Does nothing where the fonts
// are not configured through fontconfig.
void ReadFontConfiguration();

}  // namespace launcher
