#include <gtest/gtest.h>

#include "core/net/Http.h"
#include "support/TestHttpServer.h"

namespace launcher {
namespace {

const HttpTimeouts kQuickTimeouts{std::chrono::milliseconds(2000), std::chrono::seconds(1)};

class ShortAnswerTest : public ::testing::Test {
protected:
    testing::TestHttpServer server;
};

TEST_F(ShortAnswerTest, ReturnsStatusAndAtMostMaxBytes) {
    server.serveBytes("/info.php", std::string("A\0C\0T\0", 6));
    server.serveStatus("/broken", 500, "oops");
    std::string longBody(5000, 'L');
    longBody[1023] = 'E';
    server.serveSlowly("/long", longBody, 5, std::chrono::milliseconds(5));

    auto answer = FetchShortAnswer(server.url("/info.php"), 1024, kQuickTimeouts);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->body, std::string("A\0C\0T\0", 6));

    answer = FetchShortAnswer(server.url("/broken"), 1024, kQuickTimeouts);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 500);
    EXPECT_EQ(answer->body, "oops");

    answer = FetchShortAnswer(server.url("/long"), 1024, kQuickTimeouts);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->body, longBody.substr(0, 1024));
}

TEST_F(ShortAnswerTest, NoConnectionGivesNothing) {
    EXPECT_FALSE(FetchShortAnswer(testing::ClosedPortUrl("/info.php"), 1024, kQuickTimeouts));
}

TEST_F(ShortAnswerTest, ConnectionWithoutAReadableAnswerThrows) {
    server.serveCutShort("/info.php", "AC", 100);
    testing::SilentServer silent;
    for (const std::string& url : {server.url("/info.php"), silent.url("/info.php")}) {
        SCOPED_TRACE(url);
        EXPECT_THROW(FetchShortAnswer(url, 1024, kQuickTimeouts), HttpError);
    }
}

TEST_F(ShortAnswerTest, HeadStatus) {
    server.serveBytes("/file", "data");
    EXPECT_EQ(HeadStatus(server.url("/file"), kQuickTimeouts), 200);
    EXPECT_EQ(HeadStatus(server.url("/missing"), kQuickTimeouts), 404);
    EXPECT_EQ(HeadStatus(testing::ClosedPortUrl(), kQuickTimeouts), -1);
    auto requests = server.requestsFor("/file");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "HEAD");
}

}  // namespace
}  // namespace launcher
