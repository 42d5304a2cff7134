#pragma once
// A TCP server on 127.0.0.1 that misbehaves on purpose: every connection gets
// the same scripted bytes and the same ending, whatever was asked. For the
// faults a real HTTP server never shows: a reset, an empty reply, garbage
// instead of a status line, headers that stop half-way, an answer that
// trickles.
//
//   RawSocketServer server({.bytes = "HTTP/1.1 200 OK\r\nContent-Le", .ending = RawEnding::Hold});
//   FetchShortAnswer(server.url("/info.php"), ...);

#include <atomic>
#include <chrono>
#include <string>
#include <string_view>
#include <thread>

#include "platform/UniqueFd.h"

namespace launcher::testing {

enum class RawEnding {
    Close,  // an orderly close (FIN)
    Reset,  // an abortive close (RST)
    Hold,   // keeps the connection open, silent, until the server goes
    // Sends one 'x' every `tricklePause` until the client or the server goes:
    // after "Name: " a header that never ends, after the headers a body.
    Trickle,
};

struct RawScript {
    // Waits for the request's header block (or a short while) before the
    // reply, so that a close is not taken for a reset by the kernel.
    bool readRequestFirst = true;
    std::string bytes;
    RawEnding ending = RawEnding::Close;
    std::chrono::milliseconds tricklePause{500};
};

class RawSocketServer {
public:
    // Listening when the constructor returns.
    explicit RawSocketServer(RawScript script);
    ~RawSocketServer();
    RawSocketServer(const RawSocketServer&) = delete;
    RawSocketServer& operator=(const RawSocketServer&) = delete;

    int port() const { return port_; }
    // "<scheme>://127.0.0.1:<port>/path".
    std::string url(std::string_view path, std::string_view scheme = "http") const;
    int connections() const { return connections_; }

private:
    void Serve();
    void Answer(platform::UniqueFd connection);
    void ReadRequest(int fd) const;
    // Until the peer closes or the server goes.
    void HoldOpen(int fd) const;
    void Trickle(int fd) const;

    RawScript script_;
    platform::UniqueFd listener_;
    platform::UniqueFd wakeRead_;
    platform::UniqueFd wakeWrite_;
    int port_ = -1;
    std::atomic<int> connections_{0};
    std::thread thread_;
};

}  // namespace launcher::testing
