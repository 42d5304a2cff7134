/*
 * Checks the rules for addresses: what the news view may load, when its overlay shows and hides,
 * what a failed load leads to and which new windows go to the default browser. The functions are
 * called directly, with no widget or event loop, and all but DecideNewWindow compare the address
 * with the configured news URL. The answers fall into three groups: the news page itself, the
 * launcher's own res pages, and the rest.
 */
#include <QString>
#include <QUrl>

#include <gtest/gtest.h>

#include "app/window/news/NewsNavigation.h"

namespace launcher::news {
namespace {

const QString kNews = "http://127.0.0.1:8080/news.html?lang=ru#news_title";

// One row holds the answers of three functions about one address: DecideNavigation gives allowed
// and showsOverlay, CompletionHidesOverlay the next and DecideFailure the last. The res pages are
// allowed yet leave the overlay alone, so they can be shown while the news is still loading.
struct NavigationCase {
    const char* what;
    const char* url;
    bool allowed;
    bool showsOverlay;
    bool hidesOverlayWhenLoaded;
    FailureAction onFailure;
};

TEST(NewsNavigationTest, EachAddressGetsItsRule) {
    const NavigationCase cases[] = {
        {"the news page", "http://127.0.0.1:8080/news.html?lang=ru#news_title", true, true, true,
         FailureAction::kShowNotRespondingPage},
        {"the news page in other letter case", "HTTP://127.0.0.1:8080/NEWS.html?LANG=RU#News_Title", true, true, true,
         FailureAction::kShowNotRespondingPage},
        {"a plain link on the news server", "http://127.0.0.1:8080/other.html", false, false, false,
         FailureAction::kReportUnknownUrl},
        {"the news page in another language", "http://127.0.0.1:8080/news.html?lang=en#news_title", false, false, false,
         FailureAction::kReportUnknownUrl},
        {"a redirect to another server", "http://127.0.0.1:9/news.html?lang=ru#news_title", false, false, false,
         FailureAction::kReportUnknownUrl},
        {"the news page over another scheme", "https://127.0.0.1:8080/news.html?lang=ru#news_title", false, false,
         false, FailureAction::kReportUnknownUrl},
        {"a local file", "file:///etc/passwd", false, false, false, FailureAction::kReportUnknownUrl},
        {"a script", "javascript:alert(1)", false, false, false, FailureAction::kReportUnknownUrl},
        {"our searching page", "res://launcher/searching", true, false, false, FailureAction::kNothing},
        {"our page in other letter case", "RES://Launcher/Empty", true, false, false, FailureAction::kNothing},
    };
    for (const NavigationCase& c : cases) {
        SCOPED_TRACE(c.what);
        // QUrl lowers the case of scheme and host but keeps that of path, query and fragment.
        // NEWS.html?LANG=RU therefore reaches the rules as written, and they have to compare
        // without regard to case.
        const QUrl url(c.url);
        const NavigationDecision decision = DecideNavigation(url, kNews);
        EXPECT_EQ(decision.allow, c.allowed);
        EXPECT_EQ(decision.showOverlay, c.showsOverlay);
        EXPECT_EQ(CompletionHidesOverlay(url, kNews), c.hidesOverlayWhenLoaded);
        EXPECT_EQ(DecideFailure(url, kNews), c.onFailure);
    }
}

TEST(NewsNavigationTest, NewsUrlWrittenInOtherCaseInTheSettingsIsStillRecognised) {
    const QUrl reported("http://127.0.0.1:8080/news.html?lang=ru#news_title");
    // The other way round from the table: here the setting has the odd letter case and the browser
    // reports the plain form.
    EXPECT_TRUE(IsNewsUrl(reported, "HTTP://127.0.0.1:8080/News.Html?Lang=Ru#NEWS_TITLE"));
    // Without a news URL nothing is the news page.
    EXPECT_FALSE(IsNewsUrl(reported, QString()));
    // An address that matches nothing is refused, so an empty setting does not open the view to
    // every page.
    EXPECT_FALSE(DecideNavigation(reported, QString()).allow);
}

TEST(NewsNavigationTest, OnlyWebAddressesLeaveForTheDefaultBrowser) {
    const std::pair<const char*, NewWindowAction> cases[] = {
        {"http://127.0.0.1:8080/article.html", NewWindowAction::kOpenInDefaultBrowser},
        {"HTTPS://127.0.0.1/forum", NewWindowAction::kOpenInDefaultBrowser},
        {"file:///etc/passwd", NewWindowAction::kNothing},
        {"file:///usr/bin/xterm", NewWindowAction::kNothing},
        {"javascript:window.open('x')", NewWindowAction::kNothing},
        {"mailto:news@127.0.0.1", NewWindowAction::kNothing},
        {"ftp://127.0.0.1/patch.zip", NewWindowAction::kNothing},
        {"res://launcher/empty", NewWindowAction::kNothing},
        {"c:/windows/system32/calc.exe", NewWindowAction::kNothing},
        {"/usr/bin/xterm", NewWindowAction::kNothing},
        {"", NewWindowAction::kNothing},
    };
    for (const auto& [url, expected] : cases) {
        SCOPED_TRACE(url);
        // The scheme decides. QUrl reads c:/windows/system32/calc.exe as scheme "c", while
        // /usr/bin/xterm and the empty text have no scheme, so none of them counts as a web
        // address.
        EXPECT_EQ(DecideNewWindow(QUrl(url)), expected);
    }
}

}  // namespace
}  // namespace launcher::news
