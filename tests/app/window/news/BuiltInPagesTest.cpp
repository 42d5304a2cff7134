/*
 * Checks the HTML pages the launcher makes itself for the news area. Pages are built by kind and
 * searched for their text, colour and fixed markup, and their addresses must be recognised as
 * built in. A second test fills the template directly with hostile text to check the escaping.
 */
#include <QString>

#include <gtest/gtest.h>

#include "app/window/news/BuiltInPages.h"
#include "app/window/news/NewsNavigation.h"

namespace launcher::news {
namespace {

TEST(BuiltInPagesTest, EachPageIsOursAndCarriesItsTextAndColour) {
    struct Case {
        BuiltInPage page;
        const char* text;  // the built-in English text
        const char* colour;
    };
    const Case cases[] = {
        {BuiltInPage::kSearching, "SEARCH NEWS SERVER ...", "#808080"},
        {BuiltInPage::kNotResponding, "NEWS SERVER NOT RESPONDING", "#ff0000"},
    };
    for (const Case& c : cases) {
        const PageToShow shown = MakeBuiltInPage(c.page);
        SCOPED_TRACE(c.text);
        EXPECT_TRUE(IsBuiltIn(shown.address));
        EXPECT_TRUE(shown.html.contains(c.text));
        EXPECT_TRUE(shown.html.contains(QString("color:") + c.colour));
        EXPECT_TRUE(shown.html.contains("Arial, Helvetica, sans-serif"));
        EXPECT_TRUE(shown.html.contains("charset=utf-8"));
        EXPECT_TRUE(shown.html.contains("overflow:hidden"));
        EXPECT_TRUE(shown.html.contains("oncontextmenu=\"return false\""));
        // A leftover "%1" would mean that a template slot was not filled.
        EXPECT_FALSE(shown.html.contains("%1"));
    }
    const PageToShow empty = MakeBuiltInPage(BuiltInPage::kEmpty);
    EXPECT_TRUE(IsBuiltIn(empty.address));
    EXPECT_NE(empty.address, MakeBuiltInPage(BuiltInPage::kSearching).address);
    // The empty page keeps the same styled element with nothing in it, so the match includes the
    // closing tag.
    EXPECT_TRUE(empty.html.contains("<b style=\"font-family:Arial, Helvetica, sans-serif;color:#808080\"></b>"));
}

TEST(BuiltInPagesTest, TextIsEscapedAndTakenLiterally) {
    // A translation is data: markup in it is shown, not obeyed, and a "%2"
    // in it is not a slot.
    const QString html = FillPageTemplate(BuiltInPage::kSearching, "<script>x()</script> & %2 \"\xd0\x96\"");
    EXPECT_FALSE(html.contains("<script>"));
    // The markup characters and quotes become entities, while the two UTF-8 bytes of a single
    // letter pass through unchanged.
    EXPECT_TRUE(html.contains("&lt;script&gt;x()&lt;/script&gt; &amp; %2 &quot;\xd0\x96&quot;"));
}

}  // namespace
}  // namespace launcher::news
