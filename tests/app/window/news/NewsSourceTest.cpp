// Where the news comes from: the signed file under the update server unless
// the signed settings name a live page, and a live page only over https
// (plain http to 127.0.0.1 alone).

#include <gtest/gtest.h>

#include "app/window/news/NewsSource.h"

namespace launcher::news {
namespace {

// With the live switch off, the news URL has to lie under the update server and is turned into a
// launcher-news address. With it on, the URL is kept as it is or refused, and signedFiles is
// false.
TEST(NewsSource, SignedByDefaultLiveOnlyOverHttps) {
    const QString server = "https://update.example.com/";
    const struct {
        const char* newsUrl;
        // In order: the update server, whether a live page is allowed, whether scripts may run.
        NewsSettings settings;
        const char* address;  // empty: refused
        bool signedFiles;
    } cases[] = {
        {"https://update.example.com/news/en.html",
         {server, false, false},
         "launcher-news://release/news/en.html",
         true},
        {"HTTPS://Update.Example.com/news/ru.html?x=1#top",
         {server, false, false},
         "launcher-news://release/news/ru.html",
         true},
        {"https://elsewhere.example.com/news/en.html", {server, false, false}, "", false},
        {"https://update.example.com/", {server, false, false}, "", false},
        {"https://update.example.com/news/en.html", {"", false, false}, "", false},
        {"", {server, false, false}, "", false},
        {"https://news.example.com/en.html", {server, true, false}, "https://news.example.com/en.html", false},
        {"http://127.0.0.1:8080/news/en.html", {server, true, false}, "http://127.0.0.1:8080/news/en.html", false},
        {"http://news.example.com/en.html", {server, true, false}, "", false},
        {"http://localhost:8080/en.html", {server, true, false}, "", false},
        {"file:///srv/news/en.html", {server, true, false}, "", false},
        {"data:text/html,news", {server, true, false}, "", false},
        {"ftp://news.example.com/en.html", {server, true, false}, "", false},
    };
    for (const auto& c : cases) {
        const NewsPlan plan = PlanNews(c.newsUrl, c.settings);
        EXPECT_EQ(plan.address, QUrl(c.address)) << c.newsUrl;
        EXPECT_EQ(plan.signedFiles, c.signedFiles) << c.newsUrl;
        // A plan has either an address or a reason for refusing, not both and not neither.
        EXPECT_EQ(plan.refusal.isEmpty(), *c.address != '\0') << c.newsUrl << ": " << plan.refusal.toStdString();
    }
}

TEST(NewsSource, ScriptsOnlyWhenTheSettingsSwitchThemOn) {
    for (const bool live : {false, true}) {
        for (const bool javaScript : {false, true}) {
            // This URL is https and lies under the server, so it gets an address in both modes and
            // the script switch is tested alone.
            const NewsPlan plan =
                PlanNews("https://update.example.com/news/en.html", {"https://update.example.com/", live, javaScript});
            EXPECT_EQ(plan.javaScript, javaScript);
        }
    }
}

}  // namespace
}  // namespace launcher::news
