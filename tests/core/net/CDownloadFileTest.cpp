/*
 * Checks CDownloadFile::download against a local test server: what ends up in the destination
 * file, and which failures throw HttpError. An error status still writes its body over the old
 * file, whereas a refused connection leaves the file as it was. The last test checks which
 * protocols a redirect may use, given the address first asked for.
 */
#include <gtest/gtest.h>

#include "QuickTimeouts.h"
#include "core/net/Http.h"
#include "core/net/internal/CurlRequest.h"
#include "support/TempDir.h"
#include "support/TestHttpServer.h"

namespace launcher {
namespace {

class CDownloadFileTest : public ::testing::Test {
protected:
    // Must stay declared before destination, whose initializer uses it; members are initialized in
    // the order they are declared.
    testing::TempDir folder;
    std::filesystem::path destination = folder / "settings.xml";
    testing::TestHttpServer server;
};

TEST_F(CDownloadFileTest, WritesTheBody) {
    std::string body(100000, 's');
    server.serveSlowly("/en/settings.xml", body, 4, std::chrono::milliseconds(20));
    CDownloadFile::download(server.url("/en/settings.xml"), destination, kQuickTimeouts);
    EXPECT_EQ(testing::ReadFile(destination), body);
}

TEST_F(CDownloadFileTest, ErrorStatusThrowsAndLeavesTheBodyInTheFile) {
    testing::WriteFile(destination, "old");
    server.serveStatus("/en/settings.xml", 404, "<html>not here</html>");
    EXPECT_THROW(CDownloadFile::download(server.url("/en/settings.xml"), destination, kQuickTimeouts), HttpError);
    EXPECT_EQ(testing::ReadFile(destination), "<html>not here</html>");
}

TEST_F(CDownloadFileTest, FailedConnectionThrowsAndLeavesTheFileAlone) {
    testing::WriteFile(destination, "old");
    EXPECT_THROW(CDownloadFile::download(testing::ClosedPortUrl("/en/settings.xml"), destination, kQuickTimeouts),
                 HttpError);
    EXPECT_EQ(testing::ReadFile(destination), "old");
}

TEST_F(CDownloadFileTest, BodyCutShortThrows) {
    server.serveCutShort("/en/settings.xml", "<settings>", 50);
    EXPECT_THROW(CDownloadFile::download(server.url("/en/settings.xml"), destination, kQuickTimeouts), HttpError);
}

// The limit is inclusive: 100000 bytes fail against 99999 but pass against 100000. What was
// written before the stop remains on disk, yet never exceeds the limit.
TEST_F(CDownloadFileTest, BodyLongerThanTheLimitStopsAndThrows) {
    server.serveSlowly("/en/settings.xml", std::string(100000, 's'), 4, std::chrono::milliseconds(5));
    EXPECT_THROW(CDownloadFile::download(server.url("/en/settings.xml"), destination, kQuickTimeouts, 99999),
                 HttpError);
    EXPECT_LE(std::filesystem::file_size(destination), 99999u);
    EXPECT_NO_THROW(CDownloadFile::download(server.url("/en/settings.xml"), destination, kQuickTimeouts, 100000));
}

// The scheme is compared without regard to case. A request that starts on plain http may still
// move up to https.
TEST(RedirectProtocolsTest, EncryptedRequestsNeverRedirectToPlainHttp) {
    EXPECT_STREQ(RedirectProtocolsFor("https://update.example/"), "https");
    EXPECT_STREQ(RedirectProtocolsFor("HTTPS://update.example/"), "https");
    EXPECT_STREQ(RedirectProtocolsFor("http://127.0.0.1/"), "http,https");
}

}  // namespace
}  // namespace launcher
