// What the launcher fetches for a live page: its own origin exactly, and a
// redirect only when where it leads is of that origin too, within a bound.

#include <gtest/gtest.h>

#include "app/newsweb/LiveFetchRules.h"
#include "app/newsweb/LiveNewsAddress.h"

namespace launcher::newsweb {
namespace {

TEST(LiveFetchRules, ARedirectIsFollowedOnlyWithinThePagesOrigin) {
    const QUrl page("https://news.example.com/launcher/en.html");
    const QUrl from("https://news.example.com/launcher/pictures/a.png?size=2");
    const struct {
        const char* location;
        int redirectsSoFar;
        const char* next;  // nullptr: refused
    } cases[] = {
        {"/launcher/b.png", 0, "https://news.example.com/launcher/b.png"},
        {"b.png?x=1&y=2", 0, "https://news.example.com/launcher/pictures/b.png?x=1&y=2"},
        {"../c.css", 0, "https://news.example.com/launcher/c.css"},
        {"https://NEWS.example.com:443/d.js", 0, "https://news.example.com:443/d.js"},
        {"  /spaced.png \r", 0, "https://news.example.com/spaced.png"},
        {"/e.png#part", 0, "https://news.example.com/e.png"},
        {"/f.png", kMaxLiveRedirects - 1, "https://news.example.com/f.png"},
        {"/f.png", kMaxLiveRedirects, nullptr},
        {"https://cdn.example.com/a.png", 0, nullptr},
        {"//cdn.example.com/a.png", 0, nullptr},
        {"https://news.example.com:8443/a.png", 0, nullptr},
        {"http://news.example.com/a.png", 0, nullptr},
        {"https://127.0.0.1/a.png", 0, nullptr},
        {"https://user:secret@news.example.com/a.png", 0, nullptr},
        {"ftp://news.example.com/a.png", 0, nullptr},
        {"file:///etc/hostname", 0, nullptr},
        {"data:image/png;base64,iVBORw0KGgo=", 0, nullptr},
        {"launcher-live-https://news.example.com/a.png", 0, nullptr},
        {"javascript:alert(1)", 0, nullptr},
        {"", 0, nullptr},
        {"http://[::1", 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location);
        const RedirectDecision decision = DecideRedirect(page, from, c.location, c.redirectsSoFar);
        if (c.next) {
            EXPECT_EQ(decision.next.toString().toStdString(), c.next);
            EXPECT_TRUE(decision.refusal.isEmpty()) << decision.refusal.toStdString();
        } else {
            EXPECT_FALSE(decision.refusal.isEmpty()) << decision.next.toString().toStdString();
            EXPECT_TRUE(decision.next.isEmpty());
        }
    }
}

TEST(LiveFetchRules, OnlyThePagesOwnOriginIsFetched) {
    const QUrl live("https://news.example.com/en.html");
    const QUrl local("http://127.0.0.1:8080/news/en.html");
    const struct {
        QUrl page;
        const char* url;
        bool fetched;
    } cases[] = {
        {live, "https://news.example.com/a.png?x=1", true},
        {live, "https://news.example.com:443/a.png", true},
        {live, "https://news.example.com.evil.test/a.png", false},
        {live, "https://news.example.com:444/a.png", false},
        {live, "http://news.example.com/a.png", false},
        {live, "https://x@news.example.com/a.png", false},
        {local, "http://127.0.0.1:8080/other/page.html", true},
        {local, "http://127.0.0.1:8081/a.png", false},
        {local, "http://localhost:8080/a.png", false},
        {local, "http://127.0.0.2:8080/a.png", false},
        {local, "launcher-live-http://127.0.0.1:8080/a.png", false},
        {QUrl("launcher-news://release/news/en.html"), "launcher-news://release/news/a.png", false},
        {QUrl(), "http://127.0.0.1:8080/a.png", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MayFetchLive(c.page, QUrl(c.url)), c.fetched) << c.page.toString().toStdString() << " " << c.url;
    }
}

// The live address stands for the web address one to one: the page keeps an
// origin of its own, and the view hears of it under the address it knows.
TEST(LiveFetchRules, ALiveAddressStandsForItsWebAddress) {
    const struct {
        const char* web;
        const char* live;
    } cases[] = {
        {"https://news.example.com/launcher/en.html?x=1#top",
         "launcher-live-https://news.example.com/launcher/en.html?x=1#top"},
        {"http://127.0.0.1:8080/news", "launcher-live-http://127.0.0.1:8080/news"},
        {"https://news.example.com:8443/", "launcher-live-https://news.example.com:8443/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.web);
        EXPECT_EQ(LiveAddress(QUrl(c.web)), QUrl(c.live));
        EXPECT_EQ(WebAddressOf(QUrl(c.live)), QUrl(c.web));
    }
    // The engine writes out the scheme's own port; the view's address does not.
    EXPECT_EQ(WebAddressOf(QUrl("launcher-live-https://news.example.com:443/a")), QUrl("https://news.example.com/a"));
    EXPECT_EQ(WebAddressOf(QUrl("launcher-live-http://127.0.0.1:80/a")), QUrl("http://127.0.0.1/a"));
    for (const char* other : {"launcher-news://release/news/en.html", "file:///etc/hostname", "data:text/html,x",
                              "ftp://news.example.com/"}) {
        SCOPED_TRACE(other);
        EXPECT_TRUE(LiveAddress(QUrl(other)).isEmpty());
        EXPECT_EQ(WebAddressOf(QUrl(other)), QUrl(other));
    }
}

}  // namespace
}  // namespace launcher::newsweb
