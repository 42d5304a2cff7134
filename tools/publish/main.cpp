// publish-update: makes a publication for the update server from two
// versions of the game (see Publisher.h).

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "PublishOptions.h"
#include "Publisher.h"

// Turns the command line into one job, Resign or Publish, which both report through the same
// callback. Help is checked before errors and exits with 0, a command line error exits with 64,
// and an exception from the job exits with 1.
int main(int argc, char** argv) {
    using namespace launcher::publish;
    ParsedCommandLine line = ParsePublishCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (line.help) {
        std::fputs(PublishUsage().c_str(), stdout);
        return 0;
    }
    if (!line.error.empty()) {
        std::fprintf(stderr, "publish-update: %s\n\n%s", line.error.c_str(), PublishUsage().c_str());
        return 64;
    }
    try {
        auto log = [](const std::string& text) {
            std::printf("%s\n", text.c_str());
            // Output to a pipe is block buffered, so without the flush a script would see the
            // lines late.
            std::fflush(stdout);
        };
        if (line.options.resign) {
            Resign(line.options, log);
        } else {
            Publish(line.options, log);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "publish-update: %s\n", error.what());
        return 1;
    }
    return 0;
}
