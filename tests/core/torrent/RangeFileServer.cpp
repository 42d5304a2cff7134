/*
 * Runs a small HTTP file server on the loopback address, for downloads that need a web seed. One
 * thread accepts connections and gives each its own thread, which collects bytes, cuts them into
 * request heads and answers them in order. An answer passes from head to parsed request, to file
 * and range, to headers, and then to one of several body senders picked by the current behaviour.
 * A false result anywhere on that path ends the connection. The destructor wakes the threads by
 * shutting their sockets down and closes these only after joining.
 */
#include "RangeFileServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cctype>
#include <cstring>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/UniqueFd.h"

namespace launcher::testing {
namespace {

// send may take only part of the data, so the rest is offered again. MSG_NOSIGNAL turns a client
// that hung up into an error return instead of a signal.
bool SendAll(int socket, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t sent = ::send(socket, data, size, MSG_NOSIGNAL);
        if (sent <= 0) return false;
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

// Until the client hangs up or the server shuts the connection down.
bool HoldSilent(int socket) {
    char ignored[4096];
    while (::recv(socket, ignored, sizeof ignored, 0) > 0) {}
    // False ends the connection: the announced body never came, so a further answer would be read
    // as part of it.
    return false;
}

bool SendFileRangeSlowly(int socket, int file, std::uint64_t offset, std::uint64_t length) {
    constexpr std::uint64_t kStep = 16 * 1024;
    std::vector<char> buffer(kStep);
    while (length > 0) {
        // The pause comes before each step, the first included: a 64 KiB range takes at least 400
        // ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const ssize_t got = ::pread(file, buffer.data(), std::min(length, kStep), static_cast<off_t>(offset));
        // Zero bytes means the file ended before the range did. The announced length can't be met
        // any more, so the connection has to end.
        if (got <= 0 || !SendAll(socket, buffer.data(), static_cast<std::size_t>(got))) return false;
        offset += static_cast<std::uint64_t>(got);
        length -= static_cast<std::uint64_t>(got);
    }
    return true;
}

bool SendFileRange(int socket, int file, std::uint64_t offset, std::uint64_t length, bool wrongBytes) {
    if (!wrongBytes) {
        auto position = static_cast<off_t>(offset);
        while (length > 0) {
            // sendfile moves position forward itself, so only the remaining length is counted
            // here. Each call is capped at 1 GiB, and a larger range takes several rounds.
            const ssize_t sent = ::sendfile(socket, file, &position, std::min<std::uint64_t>(length, 1 << 30));
            if (sent <= 0) return false;
            length -= static_cast<std::uint64_t>(sent);
        }
        return true;
    }
    std::vector<char> buffer(1 << 16);
    while (length > 0) {
        const ssize_t got =
            ::pread(file, buffer.data(), std::min<std::uint64_t>(length, buffer.size()), static_cast<off_t>(offset));
        if (got <= 0) return false;
        // XOR with a nonzero value changes each byte but not their number, so the transfer itself
        // succeeds and only a check of the content can notice.
        for (ssize_t i = 0; i < got; ++i) buffer[static_cast<std::size_t>(i)] ^= 0x5A;
        if (!SendAll(socket, buffer.data(), static_cast<std::size_t>(got))) return false;
        offset += static_cast<std::uint64_t>(got);
        length -= static_cast<std::uint64_t>(got);
    }
    return true;
}

std::string Lower(std::string text) {
    // tolower is undefined for negative values, which a plain char may hold; hence the unsigned
    // char parameter.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string PercentDecoded(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // An escape needs two characters after the percent sign; a path that ends in "%2" keeps it
        // as text.
        if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

struct Request {
    std::string method;
    std::string path;
    std::string range;
    bool close = false;
};

Request ParseHead(const std::string& head) {
    Request request;
    std::istringstream lines(head);
    std::string line;
    std::getline(lines, line);
    std::istringstream first(line);
    std::string version;
    first >> request.method >> request.path >> version;
    // HTTP/1.0 closes after one answer by default, HTTP/1.1 stays open. A Connection header
    // further down overrides this either way.
    request.close = version == "HTTP/1.0";
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        const auto name = Lower(line.substr(0, colon));
        auto value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(' '));
        if (name == "range") request.range = value;
        if (name == "connection") request.close = Lower(value) == "close";
    }
    // The query is cut off before decoding, so an encoded question mark (%3F) remains part of the
    // file name.
    const auto query = request.path.find('?');
    if (query != std::string::npos) request.path.resize(query);
    request.path = PercentDecoded(request.path);
    return request;
}

// "bytes=a-b", "bytes=a-" or "bytes=-n" against a file of `size` bytes.
std::optional<std::pair<std::uint64_t, std::uint64_t>> ParseRange(const std::string& range, std::uint64_t size) {
    // Several ranges in one header are not supported and count as unsatisfiable, like a malformed
    // one.
    if (range.rfind("bytes=", 0) != 0 || range.find(',') != std::string::npos) return std::nullopt;
    const auto bounds = range.substr(6);
    const auto dash = bounds.find('-');
    if (dash == std::string::npos) return std::nullopt;
    const auto from = bounds.substr(0, dash);
    const auto to = bounds.substr(dash + 1);
    std::uint64_t first = 0;
    // Wraps around for an empty file; the size check before the result keeps that value from being
    // used.
    std::uint64_t last = size - 1;
    if (from.empty()) {
        if (to.empty()) return std::nullopt;
        // A suffix longer than the file means the whole file: "bytes=-500" of 200 bytes starts at
        // 0.
        const auto tail = std::min<std::uint64_t>(std::stoull(to), size);
        first = size - tail;
    } else {
        first = std::stoull(from);
        if (!to.empty()) last = std::min<std::uint64_t>(std::stoull(to), size - 1);
    }
    // Also catches "bytes=-0", whose start equals the file size.
    if (size == 0 || first > last || first >= size) return std::nullopt;
    // Both ends are inclusive. For 100 bytes, "bytes=10-999" is cut to 10-99, which gives offset
    // 10 and length 90.
    return std::make_pair(first, last - first + 1);
}

// Keeps requests inside the served folder. An absolute path would replace the root when joined to
// it, as "//etc/x" would after losing its first slash. Only a whole ".." component is refused, so
// "a..b" passes.
bool IsSafe(const std::filesystem::path& relative) {
    if (relative.empty() || relative.is_absolute()) return false;
    return std::none_of(relative.begin(), relative.end(), [](const auto& part) { return part == ".."; });
}

}  // namespace

RangeFileServer::RangeFileServer(std::filesystem::path root) : root_(std::move(root)) {
    // sendfile has no MSG_NOSIGNAL: a client that hangs up in the middle of
    // an answer (a session that ends, a range the file does not hold) must
    // end that answer, not the test process.
    ::signal(SIGPIPE, SIG_IGN);
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free one, so servers can run side by side; getsockname then
    // tells which it was.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 64) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // The destructor does not run when a constructor throws, so the socket is closed here.
        if (listener_ >= 0) ::close(listener_);
        throw std::runtime_error("cannot listen on 127.0.0.1 for the test web seed");
    }
    port_ = ntohs(address.sin_port);
    acceptThread_ = std::thread([this] { AcceptLoop(); });
}

RangeFileServer::~RangeFileServer() {
    // Must be set before the shutdown: the accept loop wakes with an error and returns only if it
    // sees the flag, otherwise it tries again.
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    // Once this thread is gone, no new connection can join the list walked below.
    acceptThread_.join();
    ::close(listener_);
    std::lock_guard lock(connectionsMutex_);
    // All sockets are shut down before the first join, which wakes threads blocked in recv or
    // send. Each descriptor is closed only after its thread has ended, so its number can't be
    // reused under it.
    for (auto& connection : connections_) {
        ::shutdown(connection.socket, SHUT_RDWR);
    }
    for (auto& connection : connections_) {
        connection.thread.join();
        ::close(connection.socket);
    }
}

std::string RangeFileServer::Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

void RangeFileServer::AcceptLoop() {
    while (!stopping_) {
        const int socket = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0) {
            if (stopping_) return;
            continue;
        }
        std::lock_guard lock(connectionsMutex_);
        // The entry stays until the destructor, which alone joins the thread and closes the
        // socket; Serve does no more than shut it down.
        connections_.push_back({socket, std::thread([this, socket] { Serve(socket); })});
    }
}

void RangeFileServer::Serve(int socket) {
    std::string buffer;
    char chunk[8192];
    for (;;) {
        // Answer every complete request already received, in order.
        for (auto end = buffer.find("\r\n\r\n"); end != std::string::npos; end = buffer.find("\r\n\r\n")) {
            // Keeps the line end of the last header but not the blank line, while the erase drops
            // both. What remains may be the start of the next pipelined request.
            const auto head = buffer.substr(0, end + 2);
            buffer.erase(0, end + 4);
            if (!Answer(socket, head)) {
                ::shutdown(socket, SHUT_RDWR);
                return;
            }
        }
        const ssize_t got = ::recv(socket, chunk, sizeof chunk, 0);
        if (got <= 0) return;
        buffer.append(chunk, static_cast<std::size_t>(got));
    }
}

bool RangeFileServer::Answer(int socket, const std::string& head) {
    // Counts refused requests too, not only those that get a file.
    ++requests_;
    const Request request = ParseHead(head);
    const std::filesystem::path relative = request.path.empty() ? std::string() : request.path.substr(1);
    const auto path = root_ / relative;
    std::error_code error;
    // The error code turns a missing file into a 404 below instead of an exception.
    const auto size = std::filesystem::file_size(path, error);
    // Read once, so a test that switches the behaviour in the middle of an answer affects only
    // later requests.
    const auto behaviour = behaviour_.load();
    auto answer = [&](const std::string& status, std::uint64_t length, const std::string& extra) {
        // Each line in extra must bring its own line end; the final one here is the blank line
        // that closes the headers.
        const std::string text = "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(length) +
                                 "\r\nContent-Type: application/octet-stream\r\n" + extra + "\r\n";
        return SendAll(socket, text.data(), text.size());
    };
    if (request.method != "GET") {
        return answer("405 Method Not Allowed", 0, "") && !request.close;
    }
    if (behaviour == WebSeedBehaviour::NotFound || !IsSafe(relative) || error) {
        return answer("404 Not Found", 0, "") && !request.close;
    }
    platform::UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) {
        return answer("404 Not Found", 0, "") && !request.close;
    }
    std::uint64_t offset = 0;
    std::uint64_t length = size;
    std::string status = "200 OK";
    std::string extra;
    if (!request.range.empty()) {
        const auto range = ParseRange(request.range, size);
        if (!range) {
            return answer("416 Range Not Satisfiable", 0, "Content-Range: bytes */" + std::to_string(size) + "\r\n") &&
                   !request.close;
        }
        std::tie(offset, length) = *range;
        status = "206 Partial Content";
        // The header names the last byte, not the one after it: offset 10 and length 90 give
        // 10-99.
        extra = "Content-Range: bytes " + std::to_string(offset) + "-" + std::to_string(offset + length - 1) + "/" +
                std::to_string(size) + "\r\n";
    }
    if (!answer(status, length, extra)) return false;
    switch (behaviour) {
    case WebSeedBehaviour::SilentAfterHeaders: return HoldSilent(socket);
    case WebSeedBehaviour::Slow: return SendFileRangeSlowly(socket, file.get(), offset, length) && !request.close;
    default:
        return SendFileRange(socket, file.get(), offset, length, behaviour == WebSeedBehaviour::WrongBytes) &&
               !request.close;
    }
}

}  // namespace launcher::testing
