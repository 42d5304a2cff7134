#include "platform/PlayerSession.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "platform/UniqueFd.h"

namespace launcher::platform {
namespace fs = std::filesystem;
namespace {

constexpr int kX11TcpBasePort = 6000;
// A display server that takes longer than this to accept is of no use to a window.
constexpr int kConnectTimeoutMs = 1000;

std::string_view Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string_view(value) : std::string_view();
}

// Never blocks for long: a wedged server, or one whose queue is full, must not
// hold up the start.
bool ConnectAnswers(int domain, const sockaddr* address, socklen_t length) {
    UniqueFd fd(::socket(domain, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd.valid()) return false;
    if (::connect(fd.get(), address, length) == 0) return true;
    // A local server whose queue is full is there all the same.
    if (errno == EAGAIN) return true;
    if (errno != EINPROGRESS) return false;
    pollfd entry{fd.get(), POLLOUT, 0};
    if (::poll(&entry, 1, kConnectTimeoutMs) != 1) return false;
    int error = 0;
    socklen_t size = sizeof(error);
    return ::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
}

// `abstractName`: the socket lives in the abstract namespace (a leading NUL).
bool UnixSocketAnswers(const std::string& path, bool abstractName) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::size_t offset = abstractName ? 1 : 0;
    if (path.empty() || path.size() + offset >= sizeof(address.sun_path)) return false;
    std::memcpy(address.sun_path + offset, path.data(), path.size());
    // An abstract name is exactly its bytes; a path ends with its NUL.
    const auto length =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size() + (abstractName ? 0 : 1));
    return ConnectAnswers(AF_UNIX, reinterpret_cast<const sockaddr*>(&address), length);
}

bool LoopbackPortAnswers(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return ConnectAnswers(AF_INET, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
}

std::optional<int> DisplayNumber(std::string_view text) {
    std::string_view digits = text.substr(0, text.find('.'));
    int number = -1;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (error != std::errc() || end != digits.data() + digits.size() || number < 0 || number > 59535) {
        return std::nullopt;
    }
    return number;
}

bool WaylandDisplayReachable(std::string_view name) {
    if (name.empty()) return false;
    if (name.front() == '/') return UnixSocketAnswers(std::string(name), false);
    std::string_view runtime = Environment("XDG_RUNTIME_DIR");
    if (runtime.empty()) return false;
    return UnixSocketAnswers(std::string(runtime) + "/" + std::string(name), false);
}

}  // namespace

bool X11DisplayReachable(std::string_view display) {
    const std::size_t colon = display.rfind(':');
    if (colon == std::string_view::npos) return false;
    const std::string_view host = display.substr(0, colon);
    const std::optional<int> number = DisplayNumber(display.substr(colon + 1));
    if (!number) return false;
    if (host.empty() || host == "unix") {
        // The X server listens on both; which one depends on its build.
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(*number);
        return UnixSocketAnswers(socket, true) || UnixSocketAnswers(socket, false);
    }
    if (host == "localhost" || host == "127.0.0.1") return LoopbackPortAnswers(kX11TcpBasePort + *number);
    // Another host (a forwarded or remote display): looking it up here would
    // leave the machine; the window's own start finds out.
    return true;
}

bool DisplayServerReachable() {
    return WaylandDisplayReachable(Environment("WAYLAND_DISPLAY")) || X11DisplayReachable(Environment("DISPLAY"));
}

bool PlayerCanWriteFolder(const fs::path& folder) {
    // The effective ids decide, as they do for every file the launcher writes.
    return ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

}  // namespace launcher::platform
