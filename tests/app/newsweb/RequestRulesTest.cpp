// The origin rule every request of a news page passes: its own origin, in
// the kinds a page is made of, only under the launcher's schemes, and
// nothing of the web, inline, local or of another scheme.

#include <gtest/gtest.h>

#include "app/newsweb/RequestRules.h"

namespace launcher::newsweb {
namespace {

TEST(RequestRules, OnlyThePagesOwnOriginIsRequested) {
    const QUrl live("launcher-live-https://news.example.com/en.html");
    const QUrl local("launcher-live-http://127.0.0.1:8080/news/en.html");
    const QUrl signedPage("launcher-news://release/news/en.html");
    const struct {
        QUrl page;
        const char* url;
        RequestKind kind;
        bool allowed;
    } cases[] = {
        {live, "launcher-live-https://news.example.com/pictures/a.png?x=1", RequestKind::kPart, true},
        {live, "launcher-live-https://NEWS.example.com:443/frame.html", RequestKind::kSubFrame, true},
        {live, "launcher-live-https://news.example.com:8443/a.png", RequestKind::kPart, false},
        {live, "launcher-live-http://news.example.com/a.png", RequestKind::kPart, false},
        {live, "launcher-live-https://cdn.example.com/a.js", RequestKind::kPart, false},
        {live, "launcher-live-https://news.example.com/worker.js", RequestKind::kNeverNeeded, false},
        // The web itself never, not even the page's own origin: the engine
        // would fetch it and follow its redirects unseen.
        {live, "https://news.example.com/a.png", RequestKind::kPart, false},
        {QUrl("https://news.example.com/en.html"), "https://news.example.com/a.png", RequestKind::kPart, false},
        {local, "launcher-live-http://127.0.0.1:8080/news/a.png", RequestKind::kPart, true},
        {local, "launcher-live-http://127.0.0.1:8081/a.png", RequestKind::kPart, false},
        {local, "launcher-live-http://localhost:8080/a.png", RequestKind::kPart, false},
        {local, "http://127.0.0.1:8080/news/a.png", RequestKind::kPart, false},
        {local, "data:text/html,<p>x</p>", RequestKind::kSubFrame, false},
        {local, "blob:launcher-live-http://127.0.0.1:8080/0d7e", RequestKind::kSubFrame, false},
        {local, "file:///etc/hostname", RequestKind::kSubFrame, false},
        {local, "javascript:alert(1)", RequestKind::kSubFrame, false},
        {local, "about:blank", RequestKind::kSubFrame, false},
        {local, "ftp://127.0.0.1:8080/a.png", RequestKind::kPart, false},
        {signedPage, "launcher-news://release/news/a.png", RequestKind::kPart, true},
        {signedPage, "launcher-news://other/news/a.png", RequestKind::kPart, false},
        {signedPage, "launcher-live-http://release/news/a.png", RequestKind::kPart, false},
        {signedPage, "http://127.0.0.1:8080/news/a.png", RequestKind::kPart, false},
        {QUrl(), "launcher-live-http://127.0.0.1:8080/a.png", RequestKind::kPart, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MayRequest(c.page, QUrl(c.url), c.kind), c.allowed)
            << c.page.toString().toStdString() << " " << c.url;
    }
}

TEST(RequestRules, NothingOfTheWebIsLeftToTheEngine) {
    for (const char* web : {"https://news.example.com/", "http://127.0.0.1:8080/", "HTTP://127.0.0.1/",
                            "wss://news.example.com/socket", "ws://127.0.0.1:8080/", "ftp://127.0.0.1/"}) {
        EXPECT_TRUE(FetchedByEngine(QUrl(web))) << web;
    }
    for (const char* ours : {"launcher-live-https://news.example.com/", "launcher-news://release/news/en.html",
                             "data:text/html,x", "res://launcher/searching"}) {
        EXPECT_FALSE(FetchedByEngine(QUrl(ours))) << ours;
    }
}

}  // namespace
}  // namespace launcher::newsweb
