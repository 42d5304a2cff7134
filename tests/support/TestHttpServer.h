#pragma once
// HTTP endpoints on 127.0.0.1 for tests: a real server in a thread of the test
// process, a port that accepts connections and never answers, and a port that
// refuses them. Nothing here ever talks to another address.
//
//   TestHttpServer server;
//   server.serveBytes("/pack.zip", bytes);           // 200, Range and HEAD too
//   server.serveStatus("/missing", 404);
//   DownloadFile(server.url("/pack.zip"), ...);
//   EXPECT_EQ(server.requestsFor("/pack.zip").size(), 1u);
//
// Register every path before the first request is made to it. The helpers
// take paths literally; server().Get() takes a regular expression.

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace launcher::testing {

class TestHttpServer {
public:
    struct LoggedRequest {
        std::string method;
        std::string path;
        httplib::Headers headers;
        int remotePort = 0;  // the client's end: one per connection
    };

    // Listening when the constructor returns.
    TestHttpServer();
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:<port>/path"; a missing leading "/" is added.
    std::string url(std::string_view path) const;

    // For anything the helpers below do not cover: server().Get(...) etc.
    // A GET handler also answers HEAD.
    httplib::Server& server() { return server_; }

    // 200 with `body`. A Range request gets 206 with the part asked for.
    void serveBytes(const std::string& path, std::string body,
                    const std::string& contentType = "application/octet-stream");
    void serveStatus(const std::string& path, int status, std::string body = {});
    // 200 with `body` in chunked transfer coding, so no Content-Length.
    void serveWithoutLength(const std::string& path, std::string body);
    // 200 with Content-Length; `body` sent in `pieces` parts with `pause`
    // before each.
    void serveSlowly(const std::string& path, std::string body, std::size_t pieces, std::chrono::milliseconds pause);
    // 200 announcing a body of 1 MiB, of which one byte comes every `pause`
    // until the client or the server goes: a server that trickles.
    void serveTrickle(const std::string& path, std::chrono::milliseconds pause);
    // Announces Content-Length body.size() + missing, sends `body`, closes.
    void serveCutShort(const std::string& path, std::string body, std::size_t missing);
    // The files below `folder` under the URL prefix `prefix` (e.g. "/seed"),
    // with Range support: a web seed.
    void serveFolder(const std::string& prefix, const std::filesystem::path& folder);

    // Every request so far, in arrival order, logged before it is answered.
    std::vector<LoggedRequest> requests() const;
    std::vector<LoggedRequest> requestsFor(std::string_view path) const;

private:
    httplib::Server server_;
    int port_ = -1;
    std::thread thread_;
    std::atomic<bool> listenEnded_{false};
    std::atomic<bool> stopping_{false};  // ends the trickles, which would hold up stop()
    mutable std::mutex logMutex_;
    std::vector<LoggedRequest> log_;
};

// A port on 127.0.0.1 whose connections the kernel accepts and nobody ever
// reads or answers: a server that hangs.
class SilentServer {
public:
    SilentServer();
    ~SilentServer();
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    int port() const { return port_; }
    std::string url(std::string_view path) const;

private:
    int fd_ = -1;
    int port_ = -1;
};

// A URL on 127.0.0.1 whose port had a listener a moment ago and has none now:
// connections are refused.
std::string ClosedPortUrl(std::string_view path = "/");

}  // namespace launcher::testing
