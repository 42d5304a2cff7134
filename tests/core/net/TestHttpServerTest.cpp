// The shared test server itself: the parts other tests lean on without
// looking (ranges for web seeds, the request log).

#include <gtest/gtest.h>

#include "support/TempDir.h"
#include "support/TestHttpServer.h"

namespace launcher::testing {
namespace {

TEST(TestHttpServerTest, ServesRangesOfBytesAndFolders) {
    TempDir folder;
    WriteFile(folder / "pack" / "data.so", "0123456789");
    TestHttpServer server;
    server.serveBytes("/bytes+1.bin", "abcdefghij");
    server.serveFolder("/seed", folder.path());

    httplib::Client client("127.0.0.1", server.port());
    for (const char* path : {"/bytes+1.bin", "/seed/pack/data.so"}) {
        SCOPED_TRACE(path);
        auto whole = client.Get(path);
        ASSERT_TRUE(whole);
        EXPECT_EQ(whole->status, 200);
        auto part = client.Get(path, {{"Range", "bytes=2-4"}});
        ASSERT_TRUE(part);
        EXPECT_EQ(part->status, 206);
        EXPECT_EQ(part->body, whole->body.substr(2, 3));
    }
    auto logged = server.requestsFor("/seed/pack/data.so");
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_EQ(logged[1].headers.find("Range")->second, "bytes=2-4");
}

}  // namespace
}  // namespace launcher::testing
