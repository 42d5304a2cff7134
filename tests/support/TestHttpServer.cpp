/*
 * Runs a real httplib server on a loopback port, with routes for good, slow, trickling and broken
 * downloads, plus bare sockets that hang or refuse. The constructor binds the port and then starts
 * a thread that accepts; the serve methods register what httplib's own threads answer with later.
 * A request first passes a pre-routing handler that logs it under logMutex_, and requests() copies
 * the log out under the same lock. On the way down stopping_ is set before stop(), so that a
 * trickle under way ends and the thread can be joined.
 */
#include "support/TestHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace launcher::testing {
namespace {

constexpr const char* kLoopback = "127.0.0.1";
// A trickle looks this often whether the server is going.
constexpr auto kTrickleStep = std::chrono::milliseconds(10);

std::string LoopbackUrl(int port, std::string_view path) {
    std::string url = "http://127.0.0.1:" + std::to_string(port);
    // The emptiness test comes first because front() needs a character; "pack.zip" and "/pack.zip"
    // both end up as "/pack.zip" after the port.
    if (path.empty() || path.front() != '/') url += '/';
    url += path;
    return url;
}

// A proxy from the environment would carry test requests off the machine.
void KeepLoopbackOffProxies() {
    static std::once_flag once;
    // Once per process is enough, and both spellings are set because HTTP clients differ in which
    // one they read.
    std::call_once(once, [] {
        ::setenv("no_proxy", "127.0.0.1,localhost", 1);
        ::setenv("NO_PROXY", "127.0.0.1,localhost", 1);
    });
}

// A TCP socket bound to an ephemeral port of 127.0.0.1; returns the port.
int BindLoopback(int fd) {
    // The zeroed address leaves the port 0, which asks the kernel for a free one; getsockname then
    // writes the port really given into the same struct. The caller keeps ownership of fd and has
    // to close it when this throws.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        throw std::runtime_error("cannot bind a loopback port");
    }
    return ntohs(address.sin_port);
}

// httplib takes route paths as regular expressions; the helpers take them literally.
std::string Literal(const std::string& path) {
    std::string pattern;
    for (char c : path) {
        // "/data.1A.torrent" becomes "/data\.1A\.torrent"; with a bare dot the route would also
        // match other characters in that place.
        if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) pattern += '\\';
        pattern += c;
    }
    return pattern;
}

using SharedBody = std::shared_ptr<const std::string>;

// httplib copies handlers and content providers, and a provider runs after its handler has
// returned. Shared ownership makes those copies cheap and keeps the body alive until the last one
// is gone.
SharedBody Share(std::string body) { return std::make_shared<const std::string>(std::move(body)); }

}  // namespace

TestHttpServer::TestHttpServer() {
    KeepLoopbackOffProxies();
    // One second, so that an idle kept-alive connection does not hold up the shutdown for long.
    server_.set_keep_alive_timeout(1);
    server_.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
        // Requests arrive on several httplib threads at once, hence the lock. Returning Unhandled
        // lets the normal routing go on to answer the request.
        std::lock_guard lock(logMutex_);
        log_.push_back({request.method, request.path, request.headers, request.remote_port});
        return httplib::Server::HandlerResponse::Unhandled;
    });
    port_ = server_.bind_to_any_port(kLoopback);
    // Throwing here is still fine for thread_: it has not been started, and destroying a joinable
    // thread would end the process.
    if (port_ <= 0) throw std::runtime_error("cannot bind the test HTTP server");
    // bind_to_any_port already listens: connections queue until the thread accepts.
    thread_ = std::thread([this] {
        server_.listen_after_bind();
        // Tells the destructor that the accept loop is over, so its wait for is_running() also
        // ends when listening failed straight away.
        listenEnded_ = true;
    });
}

TestHttpServer::~TestHttpServer() {
    // stop() does nothing until the accept loop runs.
    while (!server_.is_running() && !listenEnded_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Must come before stop(): the thread ends only when the handlers under way have finished, and
    // a trickle would otherwise go on for its whole announced body.
    stopping_ = true;
    server_.stop();
    thread_.join();
}

std::string TestHttpServer::url(std::string_view path) const { return LoopbackUrl(port_, path); }

void TestHttpServer::serveBytes(const std::string& path, std::string body, const std::string& contentType) {
    server_.Get(Literal(path),
                [body = Share(std::move(body)), contentType](const httplib::Request&, httplib::Response& response) {
                    response.set_content(*body, contentType);
                });
}

void TestHttpServer::serveStatus(const std::string& path, int status, std::string body) {
    server_.Get(Literal(path),
                [status, body = Share(std::move(body))](const httplib::Request&, httplib::Response& response) {
                    response.status = status;
                    response.set_content(*body, "text/html");
                });
}

void TestHttpServer::serveWithoutLength(const std::string& path, std::string body) {
    server_.Get(Literal(path), [body = Share(std::move(body))](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider("application/octet-stream",
                                              [body](std::size_t offset, httplib::DataSink& sink) {
                                                  // The offset counts the bytes already sent. The
                                                  // first call writes the whole body, the next finds
                                                  // the offset at its end and finishes the chunked
                                                  // coding; an empty body finishes at once.
                                                  if (offset < body->size()) {
                                                      return sink.write(body->data() + offset, body->size() - offset);
                                                  }
                                                  sink.done();
                                                  return true;
                                              });
    });
}

void TestHttpServer::serveSlowly(const std::string& path, std::string body, std::size_t pieces,
                                 std::chrono::milliseconds pause) {
    // Rounds up so that the body fits in the pieces asked for: 10 bytes in 4 pieces give (10 + 3)
    // / 4 = 3, sent as 3, 3, 3 and 1. The lower bound of 1 keeps each call moving forward for an
    // empty body too.
    std::size_t pieceSize = std::max<std::size_t>(1, (body.size() + pieces - 1) / std::max<std::size_t>(pieces, 1));
    server_.Get(Literal(path), [body = Share(std::move(body)), pieceSize, pause](const httplib::Request&,
                                                                                 httplib::Response& response) {
        response.set_content_provider(
            body->size(), "application/octet-stream",
            [body, pieceSize, pause](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                std::this_thread::sleep_for(pause);
                // httplib calls again with a new offset until the announced length is sent; length
                // is what remains, so the last piece may be shorter.
                return sink.write(body->data() + offset, std::min(length, pieceSize));
            });
    });
}

void TestHttpServer::serveTrickle(const std::string& path, std::chrono::milliseconds pause) {
    constexpr std::size_t kAnnounced = std::size_t{1} << 20;
    server_.Get(Literal(path), [this, pause](const httplib::Request&, httplib::Response& response) {
        response.set_content_provider(
            kAnnounced, "application/octet-stream", [this, pause](std::size_t, std::size_t, httplib::DataSink& sink) {
                // Sleeps in short steps so that stopping_ is noticed within about 10 ms, however
                // long the pause. A pause of 50 ms takes five steps, one of 25 ms takes two, and
                // one below 10 ms does not sleep.
                for (auto waited = kTrickleStep; waited <= pause && !stopping_; waited += kTrickleStep) {
                    std::this_thread::sleep_for(kTrickleStep);
                }
                // False ends the connection, either because the server is stopping or because the
                // client has gone and the write failed.
                return !stopping_ && sink.write("x", 1);
            });
    });
}

void TestHttpServer::serveCutShort(const std::string& path, std::string body, std::size_t missing) {
    server_.Get(Literal(path),
                [body = Share(std::move(body)), missing](const httplib::Request&, httplib::Response& response) {
                    // With a body of 100 bytes and 50 missing, 150 are announced. The first call
                    // sends 100, and the second, at offset 100, returns false, which leaves the
                    // client 50 bytes short.
                    response.set_content_provider(body->size() + missing, "application/octet-stream",
                                                  [body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                                      if (offset >= body->size()) return false;  // drops the connection
                                                      return sink.write(body->data() + offset, body->size() - offset);
                                                  });
                });
}

void TestHttpServer::serveFolder(const std::string& prefix, const std::filesystem::path& folder) {
    // httplib refuses a mount point whose folder does not exist, so create the folder before
    // calling this.
    if (!server_.set_mount_point(prefix, folder.string())) {
        throw std::runtime_error("cannot serve " + folder.string());
    }
}

std::vector<TestHttpServer::LoggedRequest> TestHttpServer::requests() const {
    std::lock_guard lock(logMutex_);
    return log_;
}

std::vector<TestHttpServer::LoggedRequest> TestHttpServer::requestsFor(std::string_view path) const {
    std::vector<LoggedRequest> matching;
    // Walks a copy, so logMutex_ is free again while comparing and new requests are not held up.
    // The match is exact, against the path without its query string.
    for (auto& request : requests()) {
        if (request.path == path) matching.push_back(request);
    }
    return matching;
}

SilentServer::SilentServer() {
    // Close-on-exec keeps a child process started by the test from inheriting the socket and
    // holding the port open.
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) throw std::runtime_error("cannot open a socket");
    try {
        port_ = BindLoopback(fd_);
        // The kernel completes handshakes for the backlog by itself; as accept() is not called,
        // clients connect and then wait for an answer.
        if (::listen(fd_, 16) != 0) throw std::runtime_error("cannot listen");
    } catch (...) {
        ::close(fd_);
        // The destructor does not run for an object whose constructor threw, so the descriptor is
        // closed here before passing the error on.
        throw;
    }
}

SilentServer::~SilentServer() { ::close(fd_); }

std::string SilentServer::url(std::string_view path) const { return LoopbackUrl(port_, path); }

std::string ClosedPortUrl(std::string_view path) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("cannot open a socket");
    int port = 0;
    try {
        // Binding alone reserves a port that nobody else holds. After the close below it is free
        // again, so use the URL soon, before the kernel gives the port to another socket.
        port = BindLoopback(fd);
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
    return LoopbackUrl(port, path);
}

}  // namespace launcher::testing
