/*
 * Runs one thread that accepts loopback connections in turn and plays the script on each: read the
 * request if asked to, send the bytes, then end in the chosen way. Waits for input poll a wake
 * pipe along with the socket, so the destructor can end them with one byte and then join the
 * thread. While one connection is held or trickled, later ones wait in the listen queue.
 */
#include "support/RawSocketServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <utility>

namespace launcher::testing {
namespace {

using Clock = std::chrono::steady_clock;

// A request whose header block never ends (a TLS hello, say) is answered
// after this much quiet, so the script still runs.
constexpr int kQuietMs = 300;
// Bounds the whole wait: a client sending a few bytes every 200 ms would otherwise restart the
// quiet time again and again.
constexpr auto kLongestRequestWait = std::chrono::seconds(2);

platform::UniqueFd ListenOnLoopback(int& port) {
    platform::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.valid()) throw std::runtime_error("cannot open a socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // The port is still 0 here, so the kernel picks a free one, and getsockname() writes its
    // number into the address.
    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &size) != 0 || ::listen(fd.get(), 16) != 0) {
        throw std::runtime_error("cannot listen on a loopback port");
    }
    port = ntohs(address.sin_port);
    return fd;
}

enum class Wait { Readable, Woken, TimedOut };

// The wake pipe wins over `fd`: a server that is going answers nothing more.
Wait WaitReadable(int fd, int wakeFd, int timeoutMs) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    if (::poll(fds, 2, timeoutMs) <= 0) return Wait::TimedOut;
    // Readable also covers a hang-up or an error on `fd`; the call that follows on the socket
    // finds out which.
    return fds[1].revents != 0 ? Wait::Woken : Wait::Readable;
}

void SendAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // send() may take only part of the bytes, hence the loop. Without MSG_NOSIGNAL, a client
        // that has gone would raise SIGPIPE and could end the test process.
        ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0) return;  // the client went first: nothing left to show it
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
}

}  // namespace

RawSocketServer::RawSocketServer(RawScript script) : script_(std::move(script)) {
    listener_ = ListenOnLoopback(port_);
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) throw std::runtime_error("cannot open a pipe");
    wakeRead_ = platform::UniqueFd(pipeEnds[0]);
    wakeWrite_ = platform::UniqueFd(pipeEnds[1]);
    // Started last, because the thread uses the listener and the pipe at once.
    thread_ = std::thread([this] { Serve(); });
}

RawSocketServer::~RawSocketServer() {
    // Never read: the pipe stays readable and ends every wait of the thread.
    char byte = 0;
    (void)::write(wakeWrite_.get(), &byte, 1);
    // The thread works on the members, so it must have ended before they are destroyed.
    thread_.join();
}

std::string RawSocketServer::url(std::string_view path, std::string_view scheme) const {
    std::string url = std::string(scheme) + "://127.0.0.1:" + std::to_string(port_);
    // Both "info.php" and "/info.php" give the same URL, and an empty path gives "/".
    if (path.empty() || path.front() != '/') url += '/';
    url += path;
    return url;
}

void RawSocketServer::Serve() {
    while (WaitReadable(listener_.get(), wakeRead_.get(), -1) == Wait::Readable) {
        platform::UniqueFd connection(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!connection.valid()) continue;
        ++connections_;
        Answer(std::move(connection));
    }
}

void RawSocketServer::Answer(platform::UniqueFd connection) {
    if (script_.readRequestFirst) ReadRequest(connection.get());
    SendAll(connection.get(), script_.bytes);
    switch (script_.ending) {
    case RawEnding::Close: break;
    case RawEnding::Reset: {
        // A zero linger time turns the close into a reset.
        linger abort{1, 0};
        ::setsockopt(connection.get(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        // The reset itself goes out when `connection` is closed on leaving this function.
        break;
    }
    case RawEnding::Hold: HoldOpen(connection.get()); break;
    case RawEnding::Trickle: Trickle(connection.get()); break;
    }
}

void RawSocketServer::ReadRequest(int fd) const {
    std::string request;
    const auto deadline = Clock::now() + kLongestRequestWait;
    // Searches everything received so far, since the blank line may be split between two reads.
    while (request.find("\r\n\r\n") == std::string::npos && Clock::now() < deadline) {
        // A silent client gets 1000 ms per round until the deadline, so about two rounds. After
        // its first bytes, 300 ms of quiet are enough to go on.
        Wait wait = WaitReadable(fd, wakeRead_.get(), request.empty() ? 1000 : kQuietMs);
        if (wait == Wait::Woken || (wait == Wait::TimedOut && !request.empty())) return;
        if (wait == Wait::TimedOut) continue;
        char buffer[4096];
        ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) return;
        request.append(buffer, static_cast<std::size_t>(got));
    }
}

void RawSocketServer::HoldOpen(int fd) const {
    char buffer[4096];
    // Input is read and dropped. Left unread, it would make every poll return at once, and the
    // client's close would go unnoticed.
    while (WaitReadable(fd, wakeRead_.get(), -1) == Wait::Readable) {
        if (::recv(fd, buffer, sizeof buffer, 0) <= 0) return;
    }
}

void RawSocketServer::Trickle(int fd) const {
    char buffer[4096];
    for (;;) {
        // The poll's timeout serves as the pause between bytes, so input from the client starts
        // the pause afresh.
        Wait wait = WaitReadable(fd, wakeRead_.get(), static_cast<int>(script_.tricklePause.count()));
        if (wait == Wait::Woken) return;
        if (wait == Wait::Readable && ::recv(fd, buffer, sizeof buffer, 0) <= 0) return;
        if (wait == Wait::TimedOut && ::send(fd, "x", 1, MSG_NOSIGNAL) != 1) return;
    }
}

}  // namespace launcher::testing
