/*
 * Pins down how the launcher reads its arguments: when a line counts as the update command, which
 * language switch wins, and which options are stored or refused. Each test passes a list of
 * arguments to ParseCommandLine and looks at the result, so nothing is started and no server is
 * contacted.
 */
#include <gtest/gtest.h>

#include "app/launcher/CommandLine.h"

namespace launcher {
namespace {

TEST(CommandLineTest, UpdateCommandMustBeTheWholeLine) {
    EXPECT_TRUE(IsUpdateCommand(ParseCommandLine({"-update"}), "-update"));
    // An empty extra argument is enough to disqualify the line, just as a valid option beside the
    // command is.
    EXPECT_FALSE(IsUpdateCommand(ParseCommandLine({"-update", ""}), "-update"));  // a trailing blank
    EXPECT_FALSE(IsUpdateCommand(ParseCommandLine({"-update", "x"}), "-update"));
    EXPECT_FALSE(IsUpdateCommand(ParseCommandLine({"-update", "--update-server", "http://127.0.0.1:1/"}), "-update"));
}

TEST(CommandLineTest, LanguageSwitchAnywhereRussianWinsCapitalsIgnored) {
    struct Case {
        std::vector<std::string> arguments;
        const char* language;
    };
    // The switch is matched as text, not as whole arguments: "x-s" followed by "rusty" still gives
    // ru. With both languages present ru wins although en comes first, and the capital form gives
    // an empty string, the same as no switch.
    const Case cases[] = {
        {{"-s", "ru"}, "ru"}, {{"-s", "en"}, "en"}, {{"x-s", "rusty"}, "ru"}, {{"-s", "en", "-s", "ru"}, "ru"},
        {{"-S", "RU"}, ""},   {{"--headless"}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseCommandLine(c.arguments).languageSwitch, c.language);
}

TEST(CommandLineTest, OptionsAndTheirErrors) {
    CommandLine line =
        ParseCommandLine({"--headless", "--update-server", "http://127.0.0.1:9/", "--ping-host", "127.0.0.1",
                          "--seed-server", "127.0.0.1", "--program-folder", "/x", "--on-error", "retry",
                          "--seed-seconds", "30", "--download-limit", "524288", "--verify", "--timings"});
    EXPECT_TRUE(line.error.empty()) << line.error;
    EXPECT_TRUE(line.headless);
    EXPECT_EQ(line.updateServer, "http://127.0.0.1:9/");
    EXPECT_EQ(line.programFolder, "/x");
    EXPECT_EQ(line.onError, OnError::kRetry);
    EXPECT_EQ(line.seedSeconds, 30);
    EXPECT_EQ(line.downloadLimit, 524288);
    EXPECT_TRUE(line.verify);
    EXPECT_TRUE(line.timings);
    // Without the option the limit stays unset, which callers can tell apart from a limit of zero.
    EXPECT_FALSE(ParseCommandLine({"--headless"}).downloadLimit.has_value());
    // One row for each way to fail: a word outside the allowed set, a negative number, a unit
    // after the digits, no number, a missing value and an unknown option.
    for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{{"--on-error", "maybe"},
                                                                                     {"--seed-seconds", "-1"},
                                                                                     {"--seed-seconds", "5s"},
                                                                                     {"--download-limit", "-1"},
                                                                                     {"--download-limit", "fast"},
                                                                                     {"--ping-host"},
                                                                                     {"--frobnicate"}}) {
        EXPECT_FALSE(ParseCommandLine(bad).error.empty()) << bad.front();
    }
}

}  // namespace
}  // namespace launcher
