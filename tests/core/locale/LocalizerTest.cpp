/*
 * Exercises CLocalizer on small Settings.xml files written to a temporary folder, and
 * Utf16LeToUtf8 on raw byte strings. The localizer tests load a file, choose a language by name or
 * with selectDefault, then look texts up by key. A lookup tries the chosen language first, then
 * the built-in texts, and at last gives back the key itself. Several tests rely on that order:
 * "Exit" has no built-in text, so getting "Exit" back shows that the file's text was not used.
 */
#include <gtest/gtest.h>

#include "core/locale/Localizer.h"
#include "core/locale/Utf8.h"
#include "core/xml/XmlLimits.h"
#include "support/TempDir.h"

namespace launcher {
namespace {

using testing::TempDir;
using testing::WriteFile;

// Wraps the given markup in the XML declaration and a root element. The root counts as one level
// of nesting, which the depth cases below allow for.
std::string Settings(const std::string& languages) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<VarnelOnline>" + languages + "</VarnelOnline>";
}

// English comes first in the file and so becomes the default, while getLanguages gives the names
// sorted, with Deutsch in front. Loading alone selects nothing: the current language stays empty
// until selectDefault.
TEST(LocalizerTest, LoadsLanguagesWithFirstTextWinningAndFirstLineBreakOnly) {
    TempDir dir;
    WriteFile(dir / "Settings.xml",
              Settings("<LauncherLanguage name=\"English\" url_lang=\"en\">"
                       "<S key=\"Exit\" value=\"Quit\"/><S key=\"Exit\" value=\"Leave\"/>"
                       "<S key=\"Three\" value=\"one\\ntwo\\nthree\"/><S key=\"Empty\" value=\"\"/>"
                       "</LauncherLanguage>"
                       "<LauncherLanguage name=\"Deutsch\"><S key=\"Exit\" value=\"Beenden\"/></LauncherLanguage>"));
    CLocalizer localizer;
    localizer.load((dir / "Settings.xml").string());
    EXPECT_EQ(localizer.getCurrentLanguage(), "");
    EXPECT_EQ(localizer.getLanguages(), (std::list<std::string>{"Deutsch", "English"}));
    localizer.selectDefault();
    EXPECT_EQ(localizer.getCurrentLanguage(), "English");
    EXPECT_EQ(localizer.get("Exit"), "Quit");
    // The file holds a backslash and an n, not real line breaks. Only the first pair becomes a
    // line break; the second stays as two characters.
    EXPECT_EQ(localizer.get("Three"), "one\ntwo\\nthree");
    // An entry with an empty value counts as absent.
    EXPECT_FALSE(localizer.is_exist("Empty"));
    EXPECT_EQ(localizer.getAttribute("English", "url_lang"), "en");
    EXPECT_EQ(localizer.getAttribute("Deutsch", "url_lang"), "");
    localizer.setCurrentLanguage("Deutsch");
    EXPECT_EQ(localizer.get("Exit"), "Beenden");
}

// Nothing is loaded here, and choosing an unknown language is no error: lookups just fall through
// to the built-in texts.
TEST(LocalizerTest, FallsBackToBuiltinTextThenKey) {
    CLocalizer localizer;
    localizer.setCurrentLanguage("Klingon");
    EXPECT_EQ(localizer.get("UNKNOWN_ERROR_MSG"),
              "(007) An unknown error has occured during the client update!\n"
              "Downloader could be blocked because of wrong administration rights.");
    EXPECT_EQ(localizer.get("Exit"), "Exit");
    // The window's labels read in words even without the server's texts.
    EXPECT_EQ(localizer.get("CheckUpdate"), "Check update");
    // Keys are matched by case, so the lower-case spelling misses the built-in text and comes back
    // as it is.
    EXPECT_EQ(localizer.get("unknown_error_msg"), "unknown_error_msg");
}

// The nameless entry is still the first one, so the default is the empty name rather than English.
// Its own text "X" is not used either: "Exit" comes back as the key.
TEST(LocalizerTest, UnnamedFirstLanguageBecomesDefaultAndBuiltinsShow) {
    TempDir dir;
    WriteFile(dir / "Settings.xml",
              Settings("<LauncherLanguage url_lang=\"xx\"><S key=\"Exit\" value=\"X\"/></LauncherLanguage>"
                       "<LauncherLanguage name=\"English\"><S key=\"Exit\" value=\"Quit\"/></LauncherLanguage>"));
    CLocalizer localizer;
    localizer.load((dir / "Settings.xml").string());
    localizer.selectDefault();
    EXPECT_EQ(localizer.getCurrentLanguage(), "");
    EXPECT_EQ(localizer.get("Exit"), "Exit");
}

// The first file never closes its LauncherLanguage element and the second does not exist. Neither
// load throws, and built-in texts still answer afterwards.
TEST(LocalizerTest, MalformedOrMissingFileLeavesBuiltins) {
    TempDir dir;
    WriteFile(dir / "Settings.xml", Settings("<LauncherLanguage name=\"English\"><S key=\"Exit\" value=\"Quit\"/>"));
    CLocalizer localizer;
    localizer.load((dir / "Settings.xml").string());
    localizer.load((dir / "absent.xml").string());
    EXPECT_EQ(localizer.getCurrentLanguage(), "");
    EXPECT_EQ(localizer.get("CANCEL_QUESTION_MSG").substr(0, 17), "Do you really wan");
}

// A second load replaces the language list and the default instead of adding to them: English,
// known only from the first file, is gone.
TEST(LocalizerTest, ALaterLoadDefaultsToTheFirstLanguageOfTheFileItReads) {
    TempDir dir;
    WriteFile(dir / "first.xml", Settings("<LauncherLanguage name=\"English\"/><LauncherLanguage name=\"Deutsch\"/>"));
    WriteFile(dir / "second.xml", Settings("<LauncherLanguage name=\"Deutsch\"/>"));
    CLocalizer localizer;
    localizer.load((dir / "first.xml").string());
    localizer.load((dir / "second.xml").string());
    localizer.selectDefault();
    EXPECT_EQ(localizer.getCurrentLanguage(), "Deutsch");
    EXPECT_EQ(localizer.getLanguages(), (std::list<std::string>{"Deutsch"}));
}

std::string Nested(int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += "<a>";
    for (int i = 0; i < depth; ++i) text += "</a>";
    return text;
}

// The reader recurses once per level, so a deep enough file would overflow
// the stack: files over the limits count as unreadable.
TEST(LocalizerTest, FilesOverTheXmlLimitsLeaveBuiltins) {
    const std::string english =
        "<LauncherLanguage name=\"English\"><S key=\"Exit\" value=\"Quit\"/></LauncherLanguage>";
    struct Case {
        std::string name;
        std::string text;
        bool loads;
    };
    // With the root as level one, kMaxXmlDepth - 1 nested elements land exactly on the limit,
    // which must still load. In the size case the filler alone has kMaxXmlFileBytes bytes, so the
    // markup around it takes the file over.
    const Case cases[] = {
        {"at the depth limit", Settings(english + Nested(kMaxXmlDepth - 1)), true},
        {"300000 levels", Settings(english + Nested(300000)), false},
        {"300000 levels after a doctype with a quote", "<!DOCTYPE a '>" + Settings(english + Nested(300000)), false},
        {"over 4 MiB", Settings(english + "<!--" + std::string(kMaxXmlFileBytes, '-') + "-->"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteFile(dir / "Settings.xml", c.text);
        CLocalizer localizer;
        localizer.load((dir / "Settings.xml").string());
        localizer.setCurrentLanguage("English");
        EXPECT_EQ(localizer.get("Exit"), c.loads ? "Quit" : "Exit");
    }
}

// D0 9F is a valid two-byte character and stays. FF, C0 and AF are each invalid and each become
// one replacement character (EF BF BD), so three appear before the exclamation mark.
TEST(LocalizerTest, InvalidUtf8DecodesToReplacementCharacters) {
    TempDir dir;
    WriteFile(
        dir / "Settings.xml",
        Settings("<LauncherLanguage name=\"Ru\"><S key=\"K\" value=\"\xD0\x9F\xFF\xC0\xAF!\"/></LauncherLanguage>"));
    CLocalizer localizer;
    localizer.load((dir / "Settings.xml").string());
    localizer.setCurrentLanguage("Ru");
    EXPECT_EQ(localizer.get("K"), "\xD0\x9F\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD!");
}

// The lengths are given because the strings hold zero bytes. Five bytes make A, C and a leftover
// byte that is dropped. D83D and DE00 are a surrogate pair and join into U+1F600, while a lone
// DC00 becomes the replacement character.
TEST(Utf8Test, Utf16LittleEndianDropsOddByteAndMendsSurrogates) {
    EXPECT_EQ(Utf16LeToUtf8(std::string("A\0C\0!", 5)), "AC");
    EXPECT_EQ(Utf16LeToUtf8(std::string("\x3D\xD8\x00\xDE", 4)), "\xF0\x9F\x98\x80");
    EXPECT_EQ(Utf16LeToUtf8(std::string("\x00\xDC", 2)), "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace launcher
