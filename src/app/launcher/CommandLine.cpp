/*
 * Turns the program's arguments into one CommandLine value and holds the usage text that describes
 * them. The parser first joins all arguments into one text, which it searches for the language
 * switch and which IsUpdateCommand later compares whole; then it walks the arguments one by one
 * for the named options. Failure is reported through the error field, so a caller must look at
 * that before using the other fields, some of which may already be set.
 */
#include "app/launcher/CommandLine.h"

#include <charconv>

namespace launcher {
namespace {

// A whole number of 0 or more (seconds, bytes per second).
bool ReadSeconds(const std::string& text, int& seconds) {
    // Parsing stops where the number ends, so "10s" reads 10 but leaves end short of the text's
    // end and is refused. An empty text or a number too large for int gives an error. "-5" is
    // stored before the sign check refuses it, so callers must test the result first.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    return error == std::errc() && end == text.data() + text.size() && seconds >= 0;
}

// The match is exact: "Exit" is refused like any unknown word.
std::optional<OnError> ReadOnError(const std::string& text) {
    if (text == "ask") return OnError::kAsk;
    if (text == "retry") return OnError::kRetry;
    if (text == "exit") return OnError::kExit;
    return std::nullopt;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine line;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        // "-s" and "ru" given as two arguments become "-s ru", the form the search below looks
        // for.
        if (i) line.text += ' ';
        line.text += arguments[i];
    }
    // The switch counts anywhere in the line, and Russian wins over English.
    if (line.text.find("-s ru") != std::string::npos)
        line.languageSwitch = "ru";
    else if (line.text.find("-s en") != std::string::npos)
        line.languageSwitch = "en";

    for (std::size_t i = 0; i < arguments.size() && line.error.empty(); ++i) {
        const std::string& argument = arguments[i];
        // Taking the value also advances i, so the loop does not read it again as an option. The
        // next argument is taken whatever it looks like: after --ping-host, "--verify" becomes the
        // host. The reference `argument` was bound before the step and still names the option.
        auto value = [&](std::optional<std::string>& slot) {
            if (i + 1 >= arguments.size())
                line.error = argument + " needs a value";
            else
                slot = arguments[++i];
        };
        if (argument == "--headless")
            line.headless = true;
        else if (argument == "--help")
            line.help = true;
        else if (argument == "--version")
            line.version = true;
        else if (argument == "--verify")
            line.verify = true;
        else if (argument == "--timings")
            line.timings = true;
        else if (argument == "--install-desktop-entry")
            line.installDesktopEntry = true;
        else if (argument == "--update-server")
            value(line.updateServer);
        else if (argument == "--ping-host")
            value(line.pingHost);
        else if (argument == "--seed-server")
            value(line.seedServer);
        else if (argument == "--program-folder")
            value(line.programFolder);
        else if (argument == "--screenshot")
            value(line.screenshot);
        else if (argument == "--on-error") {
            std::optional<std::string> text;
            value(text);
            // The assignment is also the test: an unknown word leaves onError empty and sets the
            // error. When the value was missing, text is empty and the message set by value()
            // stands.
            if (text && !(line.onError = ReadOnError(*text))) line.error = "--on-error takes retry, exit or ask";
        } else if (argument == "--seed-seconds") {
            std::optional<std::string> text;
            value(text);
            if (text && !ReadSeconds(*text, line.seedSeconds)) line.error = "--seed-seconds takes a whole number";
        } else if (argument == "--download-limit") {
            std::optional<std::string> text;
            value(text);
            // Parsed into a local so that a refused value leaves downloadLimit unset. A given 0 is
            // stored, which differs from an unset limit, where the server's setting applies.
            int limit = 0;
            if (text && !ReadSeconds(*text, limit)) line.error = "--download-limit takes bytes per second (0: none)";
            if (text && line.error.empty()) line.downloadLimit = limit;
        } else if (argument.rfind("--", 0) == 0) {
            // Words without two leading dashes pass without an error, because "-s", "ru" and
            // "-update" are read from the joined text instead.
            line.error = "unknown option " + argument;
        }
    }
    return line;
}

// One more argument makes this false: "-update --verify" is not "-update".
bool IsUpdateCommand(const CommandLine& line, const std::string& updateCommand) { return line.text == updateCommand; }

// Kept in step with the parser and the exit codes by hand: a change to either needs one here too.
std::string UsageText() {
    return "Usage: launcher [--headless] [options]\n"
           "Keeps the game installed and current, then seeds its patches.\n"
           "\n"
           "  --headless              run without a window, status on the terminal (also\n"
           "                          when there is no display to open a window on)\n"
           "  --update-server URL     update server to use (ends in /)\n"
           "  --ping-host HOST        host probed when the update server cannot be reached\n"
           "  --seed-server ADDRESS   address announced to the swarm\n"
           "  --program-folder DIR    installation to work on (default: the executable's folder)\n"
           "  --on-error MODE         retry, exit or ask when a step fails (default: ask on a\n"
           "                          terminal, exit otherwise)\n"
           "  --seed-seconds N        keep seeding N seconds after the update (default 0)\n"
           "  --download-limit B      download at most B bytes per second (0: no limit; default:\n"
           "                          the server's DownloadSpeed setting)\n"
           "  --verify                check every pack whole against the signed release and\n"
           "                          fetch again the packs that differ\n"
           "  --timings               print when each stage starts and how long it took\n"
           "  --screenshot FILE       window only: save a PNG of the window once the update\n"
           "                          has completed, then close\n"
           "  -s ru | -s en           interface language\n"
           "  --install-desktop-entry put this launcher into the player's application menu\n"
           "  --version, --help\n"
           "\n"
           "Exit codes without a window: 0 completed, 1 failed, 2 cancelled (also when a\n"
           "running game client was not to be ended), 3 launcher restarting.\n";
}

}  // namespace launcher
