#pragma once
// The launcher's command line. The exact update command starts the updater
// mode; "-s ru" / "-s en" anywhere force the language; the named options
// below are what scripts, servers and the tests use.

#include <optional>
#include <string>
#include <vector>

namespace launcher {

enum class OnError { kAsk, kRetry, kExit };

struct CommandLine {
    std::string text;            // the arguments joined by blanks, as the system shows them
    std::string languageSwitch;  // "ru", "en" or empty
    std::optional<std::string> updateServer;
    std::optional<std::string> pingHost;
    std::optional<std::string> seedServer;
    std::optional<std::string> programFolder;
    // The window saves a picture of itself here once the update has completed,
    // then closes: for the screenshot test and the documentation.
    std::optional<std::string> screenshot;
    std::optional<OnError> onError;
    int seedSeconds = 0;
    // Bytes per second the download may take; in place of the settings
    // file's "DownloadSpeed" (0: no limit).
    std::optional<int> downloadLimit;
    // Every pack is checked whole against the signed release, not sampled,
    // and any pack that differs is fetched again.
    bool verify = false;
    // Each stage's start and duration printed on standard error.
    bool timings = false;
    bool headless = false;
    bool help = false;
    bool version = false;
    bool installDesktopEntry = false;
    std::string error;  // not empty when the line could not be read
};

CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// Whether the whole command line is exactly the update command.
bool IsUpdateCommand(const CommandLine& line, const std::string& updateCommand);

std::string UsageText();

}  // namespace launcher
