/*
 * Checks how FetchShortAnswer and HeadStatus turn a server's behaviour into a result: a status
 * with a capped body, an empty optional for no answer, HttpError for an answer that breaks off, or
 * UpdateCanceled. Well-behaved replies come from TestHttpServer, which also logs requests, while
 * RawSocketServer plays exact bytes and then closes, resets, holds or trickles. The table
 * kServerFaults pairs each such script with its Outcome, and ServerFaultTest runs one test per
 * row. CapturedLog takes over the global log sink meanwhile, so that a missing answer can also be
 * checked by the line it leaves in the log.
 */
#include <mutex>
#include <ostream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "QuickTimeouts.h"
#include "core/net/Http.h"
#include "core/status/UpdateStatus.h"
#include "core/trace/ErrorReport.h"
#include "core/trace/Log.h"
#include "support/RawSocketServer.h"
#include "support/TestHttpServer.h"

namespace launcher {
namespace {

class ShortAnswerTest : public ::testing::Test {
protected:
    testing::TestHttpServer server;
};

TEST_F(ShortAnswerTest, ReturnsStatusAndAtMostMaxBytes) {
    // The explicit length 6 keeps the NUL bytes; built from the plain literal, the string would
    // stop at the first one and hold just "A".
    server.serveBytes("/info.php", std::string("A\0C\0T\0", 6));
    server.serveStatus("/broken", 500, "oops");
    // The body is longer than the 1024 bytes asked for, and its one 'E' sits at index 1023, the
    // last byte that may come through. A limit that is off by one would lose the 'E' or add an 'L'
    // after it.
    std::string longBody(5000, 'L');
    longBody[1023] = 'E';
    server.serveSlowly("/long", longBody, 5, std::chrono::milliseconds(5));

    auto answer = FetchShortAnswer(server.url("/info.php"), 1024, kQuickTimeouts);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->body, std::string("A\0C\0T\0", 6));

    // An error status is still an answer: the caller gets the 500 and its body, not an empty
    // optional.
    answer = FetchShortAnswer(server.url("/broken"), 1024, kQuickTimeouts);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 500);
    EXPECT_EQ(answer->body, "oops");

    answer = FetchShortAnswer(server.url("/long"), 1024, kQuickTimeouts);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->body, longBody.substr(0, 1024));
}

// Questions in a row on one thread go over one connection while the server
// keeps it open; once the server has closed it, the next question connects
// again without a fault.
TEST_F(ShortAnswerTest, QuestionsInARowShareTheirConnection) {
    server.serveBytes("/info.php", "ACTUAL!");
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(FetchShortAnswer(server.url("/info.php"), 64, kQuickTimeouts));
    // The log gives the client's port for each request. A new connection would normally come from
    // another port, so equal ports stand for one shared connection.
    const auto inARow = server.requestsFor("/info.php");
    ASSERT_EQ(inARow.size(), 3u);
    EXPECT_EQ(inARow[1].remotePort, inARow[0].remotePort);
    EXPECT_EQ(inARow[2].remotePort, inARow[0].remotePort);

    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the server closes after 1 s idle
    const std::optional<ShortAnswer> late = FetchShortAnswer(server.url("/info.php"), 64, kQuickTimeouts);
    ASSERT_TRUE(late);
    EXPECT_EQ(late->body, "ACTUAL!");
}

// A kept connection whose server answers once and then falls silent: the
// next question on it ends at its deadline like any silent server's, and the
// one after connects again and gets its answer.
TEST(KeptConnection, FallenSilentEndsTheQuestionAtItsDeadline) {
    // Hold keeps the socket open without another byte once the script is sent, so the client has
    // no close to notice and takes the connection for usable.
    testing::RawSocketServer server(
        {.bytes = "HTTP/1.1 200 OK\r\nContent-Length: 7\r\n\r\nACTUAL!", .ending = testing::RawEnding::Hold});
    const std::string url = server.url("/info.php");
    std::optional<ShortAnswer> answer = FetchShortAnswer(url, 64, kQuickTimeouts);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->body, "ACTUAL!");

    // The deadline itself comes from kQuickTimeouts; the 4 seconds are a loose upper bound that
    // tells a deadline from a hang.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(FetchShortAnswer(url, 64, kQuickTimeouts));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));

    // The silent connection must have been dropped by now. Were it kept for reuse, this question
    // would wait on it in vain as well.
    answer = FetchShortAnswer(url, 64, kQuickTimeouts);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->body, "ACTUAL!");
}

// The run's cancel flag ends the run's requests, and no request that is not
// the run's (the news view's), which ends on its own signal.
TEST_F(ShortAnswerTest, OnlyTheRunsRequestsEndWithItsCancelFlag) {
    server.serveBytes("/news/en.html", "news");
    server.serveSlowly("/news/slow.html", std::string(4096, 'n'), 16, std::chrono::milliseconds(200));
    UpdateStatus status;
    // While this scope lives, requests made on this thread without a stopWhen of their own are
    // expected to heed the status's cancel flag, which is set before the first request goes out.
    CancelScope runsThread(status);
    status.SetCancel(true);
    HttpTimeouts notTheRuns = kQuickTimeouts;
    bool windowClosed = false;
    // The flag is captured by reference, so setting windowClosed further down reaches the timeouts
    // without building them again.
    notTheRuns.stopWhen = [&] { return windowClosed; };
    // This request must succeed although the run is already canceled. Its result is asserted at
    // the end, because a failing ASSERT returns at once and would skip the other two requests.
    const std::optional<ShortAnswer> answer = FetchShortAnswer(server.url("/news/en.html"), 1024, notTheRuns);
    windowClosed = true;
    const auto start = std::chrono::steady_clock::now();
    // The request's own signal is already true when it starts, so it must give up well before the
    // slow body could be of use to anyone.
    EXPECT_THROW(FetchShortAnswer(server.url("/news/slow.html"), 8192, notTheRuns), UpdateCanceled);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    bool runsEnded = false;
    try {
        // Same address as the first request, but with no stopWhen: here the run's flag counts, and
        // the request must throw.
        FetchShortAnswer(server.url("/news/en.html"), 1024, kQuickTimeouts);
    } catch (const UpdateCanceled&) {
        runsEnded = true;
    }
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->body, "news");
    EXPECT_TRUE(runsEnded);
}

// A connection that cannot be made is reported by an empty optional, not by an exception.
TEST_F(ShortAnswerTest, RefusedConnectionGivesNothing) {
    EXPECT_FALSE(FetchShortAnswer(testing::ClosedPortUrl("/info.php"), 1024, kQuickTimeouts));
}

TEST_F(ShortAnswerTest, BodyCutShortAfterTheHeadersThrows) {
    server.serveCutShort("/info.php", "AC", 100);
    EXPECT_THROW(FetchShortAnswer(server.url("/info.php"), 1024, kQuickTimeouts), HttpError);
}

// What a server fault means to the caller. Opening a request covers sending
// it and reading the answer's headers: a fault up to there is no answer (the
// caller probes and may retry), a fault after it an unreadable answer. An
// answer not complete by its deadline is no answer wherever it stopped.
enum class Outcome { NoAnswer, Unreadable, Answer };

// One row of the fault table. The scheme defaults to plain http, so just the rows that try TLS
// against a server not speaking it name "https".
struct ServerFault {
    // Also becomes part of the test's name, so it has to be unique and made of letters, digits and
    // underscores.
    const char* name;
    testing::RawScript script;
    Outcome outcome;
    const char* scheme = "http";
};

// Lets gtest print a failing row by its name.
std::ostream& operator<<(std::ostream& out, const ServerFault& fault) { return out << fault.name; }

// Shared by the table and the test body, which recognises the row by this name and fills in its
// script there.
const char* const kRedirectToNowhere = "redirect_to_a_closed_port";

// Rows differ in where the exchange breaks off. With Content-Length 100 and just "AC" sent, 98
// bytes are missing: a close then makes the answer unreadable, while a stall runs into the
// deadline and counts as no answer. The trickle row shows that bytes still arriving do not put the
// deadline off. A 100 Continue is not the answer itself, so alone it gives nothing, and before a
// real answer it is passed over. An HTTP/1.0 reply without a length is complete when the server
// closes.
const ServerFault kServerFaults[] = {
    {"closed_at_once", {.readRequestFirst = false, .bytes = ""}, Outcome::NoAnswer},
    {"reset_after_the_request", {.bytes = "", .ending = testing::RawEnding::Reset}, Outcome::NoAnswer},
    {"empty_reply", {.bytes = ""}, Outcome::NoAnswer},
    {"silent_until_the_deadline", {.bytes = "", .ending = testing::RawEnding::Hold}, Outcome::NoAnswer},
    {"garbage_instead_of_a_status_line", {.bytes = "<html>no status line</html>\r\n\r\n"}, Outcome::NoAnswer},
    {"half_the_headers_then_a_stall",
     {.bytes = "HTTP/1.1 200 OK\r\nContent-Le", .ending = testing::RawEnding::Hold},
     Outcome::NoAnswer},
    {"status_line_then_a_reset",
     {.bytes = "HTTP/1.1 200 OK\r\n", .ending = testing::RawEnding::Reset},
     Outcome::NoAnswer},
    {"only_an_interim_answer", {.bytes = "HTTP/1.1 100 Continue\r\n\r\n"}, Outcome::NoAnswer},
    {kRedirectToNowhere, {}, Outcome::NoAnswer},
    {"tls_to_a_server_speaking_garbage", {.bytes = "garbage, not a TLS record\r\n"}, Outcome::NoAnswer, "https"},
    {"tls_to_a_plain_http_server",
     {.bytes = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n"},
     Outcome::NoAnswer,
     "https"},
    {"headers_then_closed_mid_body",
     {.bytes = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nAC"},
     Outcome::Unreadable},
    {"headers_then_a_stall_mid_body",
     {.bytes = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nAC", .ending = testing::RawEnding::Hold},
     Outcome::NoAnswer},
    {"headers_then_a_trickle",
     {.bytes = "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n",
      .ending = testing::RawEnding::Trickle,
      .tricklePause = std::chrono::milliseconds(200)},
     Outcome::NoAnswer},
    {"headers_then_a_reset",
     {.bytes = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n", .ending = testing::RawEnding::Reset},
     Outcome::Unreadable},
    {"headers_of_an_empty_body_then_closed",
     {.bytes = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"},
     Outcome::Answer},
    {"interim_answer_then_the_answer",
     {.bytes = "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.0 200 OK\r\n\r\nAC"},
     Outcome::Answer},
    {"no_length_ended_by_the_close", {.bytes = "HTTP/1.0 200 OK\r\n\r\nAC"}, Outcome::Answer},
};

// The log sink for the length of one test.
class CapturedLog {
public:
    // The sink holds a pointer to this object, so the object must stay in place while installed.
    // The lock lets lines arrive from other threads while the test reads the text.
    CapturedLog() {
        SetLogSink([this](std::string_view line) {
            std::lock_guard lock(mutex_);
            text_ += std::string(line) + "\n";
        });
    }
    // Takes the sink away before the members go, since a later log line would otherwise write into
    // a dead object.
    ~CapturedLog() { SetLogSink(nullptr); }
    std::string text() const {
        std::lock_guard lock(mutex_);
        return text_;
    }

private:
    mutable std::mutex mutex_;
    std::string text_;
};

class ServerFaultTest : public ::testing::TestWithParam<ServerFault> {};

TEST_P(ServerFaultTest, CountsAsNoAnswerOnlyBeforeTheHeadersAreIn) {
    const ServerFault& fault = GetParam();
    // A copy, because the table is const and the redirect row still needs its bytes, which name a
    // closed port found at run time.
    testing::RawScript script = fault.script;
    if (std::string_view(fault.name) == kRedirectToNowhere) {
        script.bytes =
            "HTTP/1.1 302 Found\r\nLocation: " + testing::ClosedPortUrl("/info.php") + "\r\nContent-Length: 0\r\n\r\n";
    }
    testing::RawSocketServer server(script);
    const std::string url = server.url("/info.php", fault.scheme);
    CapturedLog log;
    switch (fault.outcome) {
    case Outcome::NoAnswer:
        EXPECT_FALSE(FetchShortAnswer(url, 1024, kQuickTimeouts));
        // The log must name the address that was asked for, also in the redirect row, where the
        // failing connection was to another one.
        EXPECT_NE(log.text().find("No answer from " + url), std::string::npos) << log.text();
        break;
    case Outcome::Unreadable: EXPECT_THROW(FetchShortAnswer(url, 1024, kQuickTimeouts), HttpError); break;
    case Outcome::Answer: {
        auto answer = FetchShortAnswer(url, 1024, kQuickTimeouts);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 200);
        // The expected body is read off the script: the answering rows either end in "AC", which
        // is their body, or declare a Content-Length of 0.
        EXPECT_EQ(answer->body, fault.script.bytes.ends_with("AC") ? "AC" : "");
        break;
    }
    }
    // One connection means that the fetch did not retry by itself. The redirect's second attempt
    // goes to the closed port and is not counted here.
    EXPECT_EQ(server.connections(), 1);
}

INSTANTIATE_TEST_SUITE_P(Table, ServerFaultTest, ::testing::ValuesIn(kServerFaults),
                         [](const ::testing::TestParamInfo<ServerFault>& row) { return std::string(row.param.name); });

// A reached server gives its status, 404 included, and a refused connection gives -1. The request
// log proves that HEAD was sent, and just once.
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
