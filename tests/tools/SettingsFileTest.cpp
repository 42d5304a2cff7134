/*
 * Checks the settings text that SettingsFileText makes from a set of values and a language. Most
 * checks look for whole elements in the text; the language names are read back through CLocalizer,
 * so the writer is held to what the launcher's reader understands. Each test starts from default
 * values and changes only those it is about.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "SettingsFile.h"
#include "core/locale/Localizer.h"
#include "support/TempDir.h"

namespace launcher::publish {
namespace {

TEST(SettingsFileTest, SwarmStaysOnLoopbackUnlessPublic) {
    SettingsFileValues values;
    values.packNames = {"data"};
    std::string local = SettingsFileText(values, "en");
    for (const char* line : {"<ListenInterfaces>127.0.0.1:0</ListenInterfaces>", "<EnableDHT>0</EnableDHT>",
                             "<EnableLSD>0</EnableLSD>", "<EnableNATPMP>0</EnableNATPMP>", "<UPnP>0</UPnP>"}) {
        EXPECT_NE(local.find(line), std::string::npos) << line;
    }
    values.publicSwarm = true;
    std::string open = SettingsFileText(values, "en");
    // A public swarm leaves these keys out altogether instead of writing them as 1; only UPnP
    // stays in the text and changes its value.
    for (const char* key : {"ListenInterfaces", "EnableDHT", "EnableLSD", "EnableNATPMP"}) {
        EXPECT_EQ(open.find(key), std::string::npos) << key;
    }
    EXPECT_NE(open.find("<UPnP>1</UPnP>"), std::string::npos);
}

// The languages as the launcher's localizer reads them back: the ASCII
// identity, and the name the language list shows.
TEST(SettingsFileTest, EachLanguageCarriesItsOwnName) {
    testing::TempDir dir;
    const std::filesystem::path file = dir / "Settings.xml";
    // The stream is a temporary, closed at the end of this statement, so the text is on disk
    // before the localizer loads it.
    std::ofstream(file) << SettingsFileText(SettingsFileValues{}, "ru");
    CLocalizer localizer;
    localizer.load(file.string());
    // The file is made for "ru", yet it lists both languages.
    EXPECT_EQ(localizer.getLanguages(), (std::list<std::string>{"English", "Russian"}));
    EXPECT_EQ(localizer.getAttribute("Russian", "own_name"), "Русский");
    EXPECT_EQ(localizer.getAttribute("English", "own_name"), "English");
}

// Signed news pages on the server by default; a live page for every
// language when the studio names one, scripts only when it says so.
TEST(SettingsFileTest, NewsIsThePublishedPageUnlessALiveOneIsNamed) {
    SettingsFileValues values;
    values.serverUrl = "https://update.example/";
    values.packNames = {"data"};
    const std::string published = SettingsFileText(values, "en");
    // The ">" and "<" around an address match the element's whole text, so a longer address would
    // not pass.
    for (const char* line : {"<NewsLive>0</NewsLive>", "<NewsJavaScript>0</NewsJavaScript>",
                             ">https://update.example/news/en.html<", ">https://update.example/news/ru.html<"}) {
        EXPECT_NE(published.find(line), std::string::npos) << line;
    }
    // {lang} is replaced by each language's own code, so one setting yields the address of every
    // page.
    values.liveNewsUrl = "https://news.example/launcher/{lang}.html";
    values.newsJavaScript = true;
    const std::string live = SettingsFileText(values, "ru");
    for (const char* line : {"<NewsLive>1</NewsLive>", "<NewsJavaScript>1</NewsJavaScript>",
                             ">https://news.example/launcher/en.html<", ">https://news.example/launcher/ru.html<"}) {
        EXPECT_NE(live.find(line), std::string::npos) << line;
    }
    // serverUrl is still set, so this shows that the live address replaces the published pages
    // instead of joining them.
    EXPECT_EQ(live.find("update.example/news/"), std::string::npos);
}

}  // namespace
}  // namespace launcher::publish
