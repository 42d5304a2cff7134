#pragma once
// A program folder of its own for every test, and the process-wide settings,
// store, localizer and locale variables put back around it.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/settings/LauncherSettings.h"
#include "support/TempDir.h"

namespace launcher::testing {

inline const char* const kTestServerUrl = "http://127.0.0.1:9/";

// A "Settings.xml" as the server publishes it: two update servers and the
// seed-server placeholder, two packs, news pages per server and language, and
// two languages (English first, so it is every file's default).
std::string FullServerSettings();

// "Settings.xml" with the given children of "LauncherSettings" and of the root.
std::string ServerSettings(const std::string& launcherSettings, const std::string& rootChildren = "");

// "SettingsUser.xml" holding the given children of "LauncherSettings".
std::string UserSettings(const std::string& launcherSettings);

class SettingsFixture : public ::testing::Test {
protected:
    SettingsFixture();
    ~SettingsFixture() override;

    // Program folder = the test's folder, with the given command-line language.
    void Start(const std::string& commandLineLanguage = "");
    // Sets LANG; LC_ALL and LC_MESSAGES stay empty unless given.
    static void SetLocale(const std::string& lang, const std::string& lcAll = "");

    std::filesystem::path settingsFile() const { return folder / "Settings.xml"; }
    std::filesystem::path userFile() const { return folder / "packs" / "SettingsUser.xml"; }

    // A downloader that records each URL and writes `content` to the target.
    SettingsDownloader Serving(const std::string& content);

    TempDir folder;
    std::vector<std::string> requestedUrls;

private:
    static void ResetProcessState();
    std::vector<std::pair<std::string, std::optional<std::string>>> savedEnvironment_;
};

}  // namespace launcher::testing
