// The origin rule every request of a news page passes: its own origin, in
// the kinds a page is made of, and nothing inline, local or of another scheme.

#include <gtest/gtest.h>

#include "app/newsweb/RequestRules.h"

namespace launcher::newsweb {
namespace {

TEST(RequestRules, OnlyThePagesOwnOriginIsRequested) {
    const QUrl live("https://news.example.com/en.html");
    const QUrl local("http://127.0.0.1:8080/news/en.html");
    const QUrl signedPage("launcher-news://release/news/en.html");
    const struct {
        QUrl page;
        const char* url;
        RequestKind kind;
        bool allowed;
    } cases[] = {
        {live, "https://news.example.com/pictures/a.png", RequestKind::kPart, true},
        {live, "https://NEWS.example.com:443/frame.html", RequestKind::kSubFrame, true},
        {live, "https://news.example.com:8443/a.png", RequestKind::kPart, false},
        {live, "http://news.example.com/a.png", RequestKind::kPart, false},
        {live, "https://cdn.example.com/a.js", RequestKind::kPart, false},
        {live, "https://news.example.com/worker.js", RequestKind::kNeverNeeded, false},
        {local, "http://127.0.0.1:8080/news/a.png", RequestKind::kPart, true},
        {local, "http://127.0.0.1:8081/a.png", RequestKind::kPart, false},
        {local, "http://localhost:8080/a.png", RequestKind::kPart, false},
        {local, "data:text/html,<p>x</p>", RequestKind::kSubFrame, false},
        {local, "blob:http://127.0.0.1:8080/0d7e", RequestKind::kSubFrame, false},
        {local, "file:///etc/hostname", RequestKind::kSubFrame, false},
        {local, "javascript:alert(1)", RequestKind::kSubFrame, false},
        {local, "about:blank", RequestKind::kSubFrame, false},
        {local, "ftp://127.0.0.1:8080/a.png", RequestKind::kPart, false},
        {signedPage, "launcher-news://release/news/a.png", RequestKind::kPart, true},
        {signedPage, "launcher-news://other/news/a.png", RequestKind::kPart, false},
        {signedPage, "http://127.0.0.1:8080/news/a.png", RequestKind::kPart, false},
        {QUrl(), "http://127.0.0.1:8080/a.png", RequestKind::kPart, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MayRequest(c.page, QUrl(c.url), c.kind), c.allowed)
            << c.page.toString().toStdString() << " " << c.url;
    }
}

}  // namespace
}  // namespace launcher::newsweb
