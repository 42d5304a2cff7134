/*
 * Exercises the settings store by itself, with values set by hand or loaded from XML files and
 * read back as words, numbers, flags and lists. Keys without a value reach an error callback,
 * which the fixture collects in order. Loads add up within one store: lists grow, simple values
 * are replaced, and a file that cannot be parsed changes nothing.
 */
#include <gtest/gtest.h>

#include "SettingsTestSupport.h"
#include "core/settings/LauncherSettingsManager.h"

namespace launcher {
namespace {

using testing::ServerSettings;
using testing::TempDir;
using testing::WriteFile;

// Each test has a store of its own; the process-wide one is left alone.
class StoreTest : public ::testing::Test {
protected:
    StoreTest() {
        store.setErrorFun([this](const std::string& key) { missing.push_back(key); });
    }

    // Gives back the result of the load. Writing the same name again replaces the file on disk but
    // not what the store already holds.
    bool LoadText(const std::string& name, const std::string& text) {
        WriteFile(dir / name, text);
        return store.load(dir / name);
    }

    TempDir dir;
    CLauncherSettingsManager store;
    std::vector<std::string> missing;
};

TEST_F(StoreTest, SimpleReadsFollowStreamRules) {
    struct Case {
        std::string text;
        std::string firstWord;
        std::int32_t hexadecimal;
        std::int32_t decimal;
        bool flag;
    };
    // The read with an output argument parses hexadecimal, the templated one decimal. "100000" is
    // thus 1048576 or 100000, and "12abc" is 0x12ABC or 12, because decimal reading stops at the
    // first letter. "0x10" is 16 in hexadecimal but 0 in decimal, where reading stops at the x.
    const Case cases[] = {
        {"F00000", "F00000", 15728640, 0, false},
        {"100000", "100000", 1048576, 100000, false},
        {"xyz", "xyz", 0, 0, false},
        {"  0x10 trailing", "0x10", 16, 0, false},
        {"\n\t 12abc\n", "12abc", 0x12ABC, 12, false},
        {"two words", "two", 0, 0, false},
        {"1", "1", 1, 1, true},
        {"0", "0", 0, 0, false},
        {"true", "true", 0, 0, false},
        {" \n ", "", 0, 0, false},
        {"", "", 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("value \"" + c.text + "\"");
        store.setSetting("Key", c.text);
        // Starting at -1 shows that a text without a number writes 0 and does not leave the
        // variable alone.
        std::int32_t hexadecimal = -1;
        EXPECT_EQ(store.getSetting("Key"), c.firstWord);
        EXPECT_EQ(store.getSetting("Key", hexadecimal), c.hexadecimal);
        EXPECT_EQ(hexadecimal, c.hexadecimal);
        EXPECT_EQ(store.getSetting<std::int32_t>("Key"), c.decimal);
        // A flag is read as a number, so "1" is true while the word "true" is not.
        EXPECT_EQ(store.getSetting<bool>("Key"), c.flag);
        EXPECT_EQ(store.getSafeSetting<std::string>("Key", "fallback"), c.firstWord);
        // The fallback is for absent keys only: "xyz" is present but no number, and yields 0, not
        // 7.
        EXPECT_EQ(store.getSafeSetting<std::int32_t>("Key", 7), c.decimal);
    }
    // A key set to an empty text counts as present, so none of these reads was reported.
    EXPECT_TRUE(missing.empty());
}

TEST_F(StoreTest, EveryReadOfAMissingKeyReportsOnceAndYieldsEmpty) {
    std::int32_t value = 5;
    EXPECT_EQ(store.getSetting("Nope"), "");
    EXPECT_EQ(store.getSetting("Nope", value), 0);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(store.getSetting<std::int32_t>("Nope"), 0);
    EXPECT_FALSE(store.getSetting<bool>("Nope"));
    EXPECT_TRUE(store.getSettingList("NoList").empty());
    EXPECT_EQ(store.getSafeSetting<std::string>("Nope", "fallback"), "fallback");
    EXPECT_EQ(store.getSafeSetting<std::int32_t>("Nope", 7), 7);
    EXPECT_TRUE(store.getSafeSetting<bool>("Nope", true));
    // Eight reads gave eight reports, in call order and without merging repeats; reads with a
    // fallback report too.
    EXPECT_EQ(missing, (std::vector<std::string>{"Nope", "Nope", "Nope", "Nope", "NoList", "Nope", "Nope", "Nope"}));

    // Clearing the callback is allowed: the read still yields an empty text and the list stays at
    // eight.
    store.setErrorFun(nullptr);
    EXPECT_EQ(store.getSetting("Nope"), "");
    EXPECT_EQ(missing.size(), 8u);
}

TEST_F(StoreTest, LoadsSectionsAndListsOfOneFile) {
    ASSERT_TRUE(
        LoadText("Settings.xml",
                 "\xEF\xBB\xBF" + ServerSettings("    <InfoUrl></InfoUrl>\n"
                                                 "    <UploadSpeed>5</UploadSpeed>\n"
                                                 "    <Text>first second</Text>\n"
                                                 "    <UpdateUrls>\n"
                                                 "      <Url name=\"A\" name2=\"x\">http://a/</Url>\n"
                                                 "      <Other>ignored</Other>\n"
                                                 "      <Url></Url>\n"
                                                 "      <!-- a comment -->\n"
                                                 "      <Url>line one\nline two</Url>\n"
                                                 "    </UpdateUrls>\n",
                                                 "  <LauncherTorrentSettings><UploadSpeed>9</UploadSpeed>"
                                                 "</LauncherTorrentSettings>\n"
                                                 "  <NewsUrl><Url url_lang=\"en\">http://news/</Url></NewsUrl>\n")));

    EXPECT_EQ(store.getSetting("InfoUrl"), "");
    // An empty element in a file stores no value, so reading it is reported, unlike an empty text
    // set by hand.
    EXPECT_EQ(missing, std::vector<std::string>{"InfoUrl"});
    EXPECT_EQ(store.getSetting<std::int32_t>("UploadSpeed"), 9);  // the torrent section wins
    EXPECT_EQ(store.getSetting("Text"), "first");
    // List items keep their whole text, line break included, where a simple read stops at the
    // first word. The empty item and the element with another name are left out.
    EXPECT_EQ(store.getSettingList("UpdateUrls"),
              (SettingList{{"http://a/", {{"name", "A"}, {"name2", "x"}}}, {"line one\nline two", {}}}));
    EXPECT_EQ(store.getSettingList("NewsUrl"), (SettingList{{"http://news/", {{"url_lang", "en"}}}}));
    // A list is no simple setting, and neither is the comment.
    missing.clear();
    EXPECT_EQ(store.getSetting("UpdateUrls"), "");
    EXPECT_EQ(missing, std::vector<std::string>{"UpdateUrls"});
}

TEST_F(StoreTest, SecondFileExtendsListsAndReplacesValues) {
    ASSERT_TRUE(LoadText("one.xml", ServerSettings("<UpdateUrls><Url>http://1/</Url></UpdateUrls>"
                                                   "<GameFolder>game\\</GameFolder>")));
    ASSERT_TRUE(LoadText("two.xml", ServerSettings("<UpdateUrls><Url>http://2/</Url></UpdateUrls>"
                                                   "<GameFolder>other\\</GameFolder>")));
    // Items stand in the order the files were loaded, while the simple value below comes from the
    // last file alone.
    EXPECT_EQ(store.getSettingList("UpdateUrls"), (SettingList{{"http://1/", {}}, {"http://2/", {}}}));
    EXPECT_EQ(store.getSetting("GameFolder"), "other\\");
}

TEST_F(StoreTest, UnreadableFilesStoreNothing) {
    store.setSetting("Kept", "yes");
    EXPECT_FALSE(store.load(dir / "absent.xml"));
    const std::string broken[] = {
        "",
        "<!-- only a comment -->",
        "not xml at all",
        ServerSettings("<InfoUrl>info.php?</InfoUrl>").substr(0, 80),  // breaks off mid-file
        ServerSettings("<InfoUrl>info.php?<InfoUrl>"),                 // never closed
    };
    // Every text goes through the same store, so something stored by one of them would still be
    // there for the checks after the loop.
    for (const std::string& text : broken) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(LoadText("broken.xml", text));
    }
    store.setErrorFun(nullptr);
    EXPECT_EQ(store.getSetting("Kept"), "yes");
    // Two of the broken texts begin with a readable InfoUrl. It must not be stored, because a file
    // counts as a whole or not at all.
    EXPECT_EQ(store.getSetting("InfoUrl"), "");
}

TEST_F(StoreTest, BytesThatAreNotUtf8AreKeptAsTheyAre) {
    ASSERT_TRUE(LoadText("Settings.xml", ServerSettings("<GameFolder>g\xC0\xFF\\</GameFolder>"
                                                        "<UpdateUrls><Url name=\"\xE9\">\x80</Url></UpdateUrls>")));
    EXPECT_EQ(store.getSetting("GameFolder"), "g\xC0\xFF\\");
    // The bytes come back one for one in item texts and attributes alike, with no replacement
    // characters and no refusal of the file.
    EXPECT_EQ(store.getSettingList("UpdateUrls"), (SettingList{{"\x80", {{"name", "\xE9"}}}}));
}

}  // namespace
}  // namespace launcher
