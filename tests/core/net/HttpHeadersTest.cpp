/*
 * Checks how raw header text becomes an HttpHeaders record, first with ParseHttpHeaders on fixed
 * strings and then with GetHttpHeaders against a local server. Values run up to the line feed, so
 * a carriage return before it stays in the text fields, and the expected strings carry it. A
 * length that is missing or unusable reads as 0.
 */
#include <gtest/gtest.h>

#include "core/net/Http.h"
#include "support/TestHttpServer.h"

namespace launcher {
namespace {

// One raw header block and the fields expected from it. The name also becomes part of the test's
// name, so it must be unique and hold only letters, digits and underscores.
struct ParseCase {
    const char* name;
    std::string raw;
    std::uint32_t contentLength;
    std::string contentType;
    std::string server;
};

// GoogleTest finds this by its argument type and prints the case's name in messages instead of the
// bytes of the struct.
void PrintTo(const ParseCase& c, std::ostream* out) { *out << c.name; }

class ParseHttpHeadersTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseHttpHeadersTest, FillsTheRecord) {
    const ParseCase& c = GetParam();
    HttpHeaders headers = ParseHttpHeaders(c.raw);
    EXPECT_EQ(headers.contentLength, c.contentLength);
    EXPECT_EQ(headers.contentType, c.contentType);
    EXPECT_EQ(headers.server, c.server);
}

// The two 32-bit cases sit on either side of the limit: 4294967295 is the largest value
// contentLength can hold, and one more gives 0 rather than a wrapped number.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseHttpHeadersTest,
    ::testing::Values(
        ParseCase{"Typical",
                  "HTTP/1.1 200 OK\r\nServer: nginx\r\nContent-Type: text/html\r\nContent-Length: 1234\r\n\r\n", 1234,
                  "text/html\r", "nginx\r"},
        ParseCase{"NoLength", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", 0, "", ""},
        // HTTP/2 sends lower-case names; HTTP says case does not matter.
        ParseCase{"LowerCase", "HTTP/2 200\r\ncontent-length: 77\r\ncontent-type: a/b\r\n\r\n", 77, "a/b\r", ""},
        // A name counts only at the start of a line.
        ParseCase{"NameInsideAnotherHeader", "HTTP/1.1 200 OK\r\nX-Original-Content-Length: 5\r\n\r\n", 0, "", ""},
        ParseCase{"LinesWithoutCarriageReturn", "HTTP/1.1 200 OK\nContent-Length: 9\nServer: s\n", 9, "", "s"},
        ParseCase{"NameWithoutValue", "HTTP/1.1 200 OK\r\nServer:", 0, "", ""},
        ParseCase{"LengthNotANumber", "Content-Length: many\r\n", 0, "", ""},
        ParseCase{"LengthNegative", "Content-Length: -1\r\n", 0, "", ""},
        ParseCase{"LengthBeyond32Bits", "Content-Length: 4294967296\r\n", 0, "", ""},
        ParseCase{"LengthLargest32Bits", "Content-Length: 4294967295\r\n", 4294967295u, "", ""},
        ParseCase{"Empty", "", 0, "", ""}),
    [](const ::testing::TestParamInfo<ParseCase>& test) { return std::string(test.param.name); });

TEST(ParseHttpHeadersFields, EachNamedHeaderGoesToItsField) {
    HttpHeaders h = ParseHttpHeaders(
        "HTTP/1.1 200 OK\r\nLast-Modified: L\r\nAccept-Ranges: bytes\r\nETag: \"e\"\r\n"
        "X-Powered-By: P\r\nDate: D\r\n\r\n");
    EXPECT_EQ(h.lastModified, "L\r");
    EXPECT_EQ(h.acceptRanges, "bytes\r");
    EXPECT_EQ(h.eTag, "\"e\"\r");
    EXPECT_EQ(h.xPoweredBy, "P\r");
    EXPECT_EQ(h.date, "D\r");
}

class GetHttpHeadersTest : public ::testing::Test {
protected:
    testing::TestHttpServer server;
};

// The record must describe the page the redirect leads to, so the length is the 5000 bytes of
// Update.exe. The server's own log shows that it was asked just once, with GET and not HEAD.
TEST_F(GetHttpHeadersTest, ReadsTheLengthOfTheFinalAnswerWithAGet) {
    server.serveBytes("/Update.exe", std::string(5000, 'x'), "application/x-binary");
    server.server().Get("/old", [this](const httplib::Request&, httplib::Response& response) {
        response.set_redirect(server.url("/Update.exe"));
    });
    HttpHeaders headers;
    ASSERT_EQ(GetHttpHeaders(server.url("/old"), headers), 1);
    EXPECT_EQ(headers.contentLength, 5000u);
    EXPECT_EQ(headers.contentType, "application/x-binary\r");
    auto requests = server.requestsFor("/Update.exe");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
}

// The return value tells whether the request worked, not whether a length is known. A caller must
// therefore be ready for 1 together with a length of 0.
TEST_F(GetHttpHeadersTest, AnswerWithoutLengthGivesOneAndLengthZero) {
    server.serveWithoutLength("/chunked", "some body");
    HttpHeaders headers;
    EXPECT_EQ(GetHttpHeaders(server.url("/chunked"), headers), 1);
    EXPECT_EQ(headers.contentLength, 0u);
}

TEST_F(GetHttpHeadersTest, FailedRequestGivesZeroAndLeavesTheRecord) {
    HttpHeaders headers;
    // Set beforehand so that the test can tell a record left alone from one that was reset on
    // failure.
    headers.server = "untouched";
    EXPECT_EQ(GetHttpHeaders(testing::ClosedPortUrl("/x"), headers), 0);
    EXPECT_EQ(headers.server, "untouched");
    EXPECT_EQ(headers.contentLength, 0u);
}

}  // namespace
}  // namespace launcher
