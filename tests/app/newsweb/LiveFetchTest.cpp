// One request of a live page fetched by the launcher from servers on
// 127.0.0.1: what loads, what is refused before anything reaches another
// origin, and what is cut off for its size or its time.

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QTest>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/newsweb/LiveFetch.h"
#include "app/newsweb/LiveFetchRules.h"
#include "support/RawSocketServer.h"
#include "support/TestHttpServer.h"

namespace launcher::testing {
namespace {

using namespace std::chrono_literals;
using newsweb::LiveAnswer;
using Outcome = newsweb::LiveAnswer::Outcome;

constexpr newsweb::LiveFetchLimits kSmall{.maxBytes = 1000, .time = 2000ms};

class LiveFetchTest : public ::testing::Test {
protected:
    LiveFetchTest() {
        network_.setProxy(QNetworkProxy::NoProxy);
        for (const int hop : {1, 2, 3, 4, 5, 6, 7}) {
            const std::string path = "/hop" + std::to_string(hop);
            const std::string next = "/hop" + std::to_string(hop + 1);
            server_.server().Get(path, [next](const httplib::Request&, httplib::Response& response) {
                response.set_redirect(next, 302);
            });
        }
        server_.serveBytes("/hop8", "arrived", "text/plain");
        server_.serveBytes("/page.html", "<p>news</p>", "text/html; charset=utf-8");
        server_.server().Get("/elsewhere.png", [this](const httplib::Request&, httplib::Response& response) {
            response.set_redirect(other_.url("/a.png"), 307);
        });
        server_.server().Get("/relative.png", [](const httplib::Request&, httplib::Response& response) {
            response.set_redirect("page.html?from=redirect", 301);
        });
        server_.serveStatus("/missing", 404, "not here");
        server_.serveBytes("/big", std::string(kSmall.maxBytes + 1, 'x'));
        server_.serveWithoutLength("/big-unannounced", std::string(kSmall.maxBytes * 4, 'x'));
        server_.serveBytes("/just-fits", std::string(kSmall.maxBytes, 'x'));
        server_.serveTrickle("/trickle", 100ms);
    }

    QUrl Url(const std::string& path) const { return QUrl(QString::fromStdString(server_.url(path))); }

    // `url` fetched for the page at /page.html, or for `url` itself.
    LiveAnswer Fetch(const QUrl& url, newsweb::LiveFetchLimits limits = kSmall, bool ownPage = false) {
        std::optional<LiveAnswer> answer;
        newsweb::LiveFetch fetch(&network_, ownPage ? url : Url("/page.html"), limits,
                                 [&answer](const LiveAnswer& given) { answer = given; });
        fetch.Start(url);
        EXPECT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 20000)) << url.toString().toStdString();
        return answer.value_or(LiveAnswer{});
    }

    QNetworkAccessManager network_;
    RawSocketServer other_{{.bytes = "HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nx"}};
    TestHttpServer server_;
};

TEST_F(LiveFetchTest, ThePagesOwnOriginLoadsThroughRedirectsOfItsOwn) {
    const struct {
        std::string path;
        const char* body;
        const char* contentType;
    } cases[] = {
        {"/page.html?x=1&y=%20", "<p>news</p>", "text/html; charset=utf-8"},
        {"/relative.png", "<p>news</p>", "text/html; charset=utf-8"},
        {"/hop4", "arrived", "text/plain"},  // four redirects: within the bound
        {"/just-fits", nullptr, "application/octet-stream"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const LiveAnswer answer = Fetch(Url(c.path));
        EXPECT_EQ(answer.outcome, Outcome::kLoaded) << answer.why.toStdString();
        if (c.body) {
            EXPECT_EQ(answer.body.toStdString(), c.body);
        }
        EXPECT_EQ(answer.contentType.toStdString(), c.contentType);
    }
    ASSERT_EQ(server_.requestsFor("/page.html").size(), 2u);
    EXPECT_EQ(server_.requestsFor("/hop8").size(), 1u);
    EXPECT_EQ(server_.requests().back().path, "/just-fits");
}

TEST_F(LiveFetchTest, AnotherOriginIsRefusedBeforeAnythingReachesIt) {
    const QUrl cases[] = {
        Url("/elsewhere.png"),
        QUrl(QString::fromStdString(other_.url("/a.png"))),
        QUrl(QString::fromStdString("http://localhost:" + std::to_string(server_.port()) + "/page.html")),
    };
    for (const QUrl& url : cases) {
        SCOPED_TRACE(url.toString().toStdString());
        const LiveAnswer answer = Fetch(url);
        EXPECT_EQ(answer.outcome, Outcome::kRefused) << answer.why.toStdString();
        EXPECT_TRUE(answer.body.isEmpty());
    }
    EXPECT_EQ(server_.requestsFor("/elsewhere.png").size(), 1u);
    EXPECT_EQ(other_.connections(), 0);
}

TEST_F(LiveFetchTest, TooManyRedirectsAreRefusedAtTheBound) {
    const LiveAnswer answer = Fetch(Url("/hop1"));
    EXPECT_EQ(answer.outcome, Outcome::kRefused);
    EXPECT_TRUE(answer.why.contains("redirects")) << answer.why.toStdString();
    // The first request and the redirects allowed, and not one more.
    EXPECT_EQ(server_.requests().size(), std::size_t(newsweb::kMaxLiveRedirects) + 1);
}

TEST_F(LiveFetchTest, ErrorsAndWhatExceedsItsSizeOrTimeFailWhole) {
    // A server that trickles its answer is cut off at the time allowed.
    constexpr newsweb::LiveFetchLimits kShort{.maxBytes = 4 << 20, .time = 1000ms};
    const struct {
        QUrl url;
        newsweb::LiveFetchLimits limits;
        const char* why;
    } cases[] = {
        {Url("/missing"), kSmall, "404"},
        {Url("/big"), kSmall, "announces"},
        {Url("/big-unannounced"), kSmall, "larger than"},
        {Url("/trickle"), kShort, "took longer"},
        {QUrl(QString::fromStdString(ClosedPortUrl("/page.html"))), kSmall, "refused"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url.toString().toStdString());
        const auto started = std::chrono::steady_clock::now();
        const LiveAnswer answer = Fetch(c.url, c.limits, true);
        EXPECT_LT(std::chrono::steady_clock::now() - started, c.limits.time + 2s);
        EXPECT_EQ(answer.outcome, Outcome::kFailed);
        EXPECT_TRUE(answer.why.contains(c.why)) << answer.why.toStdString();
        EXPECT_TRUE(answer.body.isEmpty());
    }
}

TEST_F(LiveFetchTest, AFetchGivenUpMidwayAnswersNothingLater) {
    bool answered = false;
    {
        newsweb::LiveFetch fetch(&network_, Url("/page.html"), {}, [&answered](const LiveAnswer&) { answered = true; });
        fetch.Start(Url("/trickle"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !server_.requestsFor("/trickle").empty(); }, 20000));
    }
    QTest::qWait(300);
    EXPECT_FALSE(answered);
}

}  // namespace
}  // namespace launcher::testing
