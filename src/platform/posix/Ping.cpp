/*
 * Sends one ICMP echo request to an IPv4 host and turns the outcome into a single int: the round
 * trip in whole milliseconds, or a negative code. PingHost resolves the name, opens a socket,
 * builds and sends the packet, then leaves the waiting to AwaitAnswer. The socket kind chosen at
 * opening decides the later steps: which identifier to expect, whether errors arrive through the
 * error queue, and how a received packet is classified. Apart from the sequence counter, each call
 * works on its own socket and buffers.
 */
#include "platform/Ping.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include <linux/errqueue.h>

namespace launcher::platform {
namespace {

constexpr std::uint8_t kEchoRequest = 8;
constexpr std::size_t kIcmpHeaderSize = 8;
constexpr std::size_t kPayloadSize = 32;
constexpr int kTimeToLive = 64;
// Both codes are negative so that they cannot be mistaken for a round trip, which may be 0.
constexpr int kNoUsableReply = -1;
constexpr int kNoReplyInTime = -2;

class Socket {
public:
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket() {
        if (fd_ >= 0) ::close(fd_);
    }
    // The source is left with -1, so its destructor closes nothing and the descriptor has one
    // owner.
    Socket(Socket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    Socket& operator=(Socket&&) = delete;
    int Fd() const { return fd_; }

private:
    int fd_;
};

// The caller must make sure that at + 1 is still inside the span; nothing is checked here.
std::uint16_t ReadBigEndian16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

// A dotted address is taken as it is, without a lookup. For a name the first IPv4 result wins,
// copied out before the list is freed.
std::optional<in_addr> Resolve(const std::string& host) {
    in_addr address{};
    if (::inet_pton(AF_INET, host.c_str(), &address) == 1) return address;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return std::nullopt;
    address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
    ::freeaddrinfo(found);
    return address;
}

// Ones' complement sum of 16-bit words, with an odd last byte counted as a high byte. Carries are
// folded back in: ff ff 00 02 sums to 0x10001, folds to 0x0002 and gives 0xfffd.
std::uint16_t InternetChecksum(std::span<const std::uint8_t> bytes) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) sum += ReadBigEndian16(bytes, i);
    if (bytes.size() % 2 != 0) sum += static_cast<std::uint32_t>(bytes.back()) << 8;
    while (sum >> 16) sum = (sum & 0xffff) + (sum >> 16);
    return static_cast<std::uint16_t>(~sum);
}

std::array<std::uint8_t, kIcmpHeaderSize + kPayloadSize> EchoRequest(std::uint16_t identifier, std::uint16_t sequence) {
    std::array<std::uint8_t, kIcmpHeaderSize + kPayloadSize> packet{};
    packet[0] = kEchoRequest;
    packet[4] = static_cast<std::uint8_t>(identifier >> 8);
    packet[5] = static_cast<std::uint8_t>(identifier);
    packet[6] = static_cast<std::uint8_t>(sequence >> 8);
    packet[7] = static_cast<std::uint8_t>(sequence);
    for (std::size_t i = 0; i < kPayloadSize; ++i) packet[kIcmpHeaderSize + i] = static_cast<std::uint8_t>(32 + i);
    // Must come after all other bytes are set, while the checksum field itself is still zero.
    std::uint16_t checksum = InternetChecksum(packet);
    packet[2] = static_cast<std::uint8_t>(checksum >> 8);
    packet[3] = static_cast<std::uint8_t>(checksum);
    return packet;
}

// A ping socket where the system permits it (the kernel then owns the
// identifier and hands us only our replies), a raw socket otherwise.
struct IcmpSocket {
    Socket socket;
    bool raw;
};

std::optional<IcmpSocket> OpenIcmpSocket() {
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    bool raw = false;
    if (fd < 0) {
        fd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
        raw = true;
    }
    if (fd < 0) return std::nullopt;
    IcmpSocket opened{Socket(fd), raw};
    int ttl = kTimeToLive;
    ::setsockopt(fd, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl);
    // A ping socket reports ICMP errors about our request only through its
    // error queue.
    int on = 1;
    if (!raw) ::setsockopt(fd, IPPROTO_IP, IP_RECVERR, &on, sizeof on);
    return opened;
}

// Atomic, so concurrent pings get different numbers. The first is 1, and 65535 is followed by 0.
std::uint16_t NextSequence() {
    static std::atomic<std::uint16_t> sequence{0};
    return ++sequence;
}

// The identifier the kernel put into the request of a ping socket: its port.
std::uint16_t PingSocketIdentifier(int fd) {
    sockaddr_in local{};
    socklen_t size = sizeof local;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size) != 0) return 0;
    return ntohs(local.sin_port);
}

// True when the error queue of a ping socket holds an ICMP error.
bool HasIcmpError(int fd) {
    std::array<std::uint8_t, 512> data{};
    std::array<char, 512> control{};
    iovec io{data.data(), data.size()};
    msghdr message{};
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = control.data();
    message.msg_controllen = control.size();
    // Takes one message off the queue without waiting; an empty queue counts as no error.
    if (::recvmsg(fd, &message, MSG_ERRQUEUE | MSG_DONTWAIT) < 0) return false;
    for (cmsghdr* entry = CMSG_FIRSTHDR(&message); entry != nullptr; entry = CMSG_NXTHDR(&message, entry)) {
        if (entry->cmsg_level == IPPROTO_IP && entry->cmsg_type == IP_RECVERR) {
            sock_extended_err error{};
            std::memcpy(&error, CMSG_DATA(entry), sizeof error);
            // The queue can also carry errors raised by this machine itself; those do not count as
            // an answer.
            if (error.ee_origin == SO_EE_ORIGIN_ICMP) return true;
        }
    }
    return false;
}

int AwaitAnswer(const IcmpSocket& icmp, std::uint16_t identifier, std::uint16_t sequence,
                std::chrono::steady_clock::time_point sent, std::chrono::milliseconds timeout) {
    using Clock = std::chrono::steady_clock;
    // Fixed once from the send time, so unrelated packets and interrupted waits do not extend the
    // timeout.
    const auto deadline = sent + timeout;
    std::array<std::uint8_t, 8232> buffer{};
    for (auto now = Clock::now(); now < deadline; now = Clock::now()) {
        // Rounded up: with 0.4 ms left, poll waits 1 ms, where 0 would make the loop spin until
        // the deadline.
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
        pollfd waiting{icmp.socket.Fd(), POLLIN, 0};
        int ready = ::poll(&waiting, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno != EINTR) return kNoReplyInTime;
        if (ready <= 0) continue;
        if ((waiting.revents & POLLERR) != 0) {
            if (HasIcmpError(icmp.socket.Fd())) return kNoUsableReply;
            continue;
        }
        // Readiness is no promise of data, as the kernel may still drop a packet; a blocking read
        // could then outlast the deadline.
        ssize_t received = ::recv(icmp.socket.Fd(), buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (received <= 0) continue;
        auto packet = std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(received));
        switch (ClassifyEchoAnswer(packet, icmp.raw, identifier, sequence)) {
        case EchoAnswer::kReply:
            // Fractions are cut off, so 12.9 ms gives 12 and anything under 1 ms gives 0.
            return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent).count());
        case EchoAnswer::kError: return kNoUsableReply;
        // A raw socket also sees ICMP traffic meant for other programs, so keep listening.
        case EchoAnswer::kUnrelated: break;
        }
    }
    return kNoReplyInTime;
}

}  // namespace

int PingHost(const std::string& host, std::chrono::milliseconds timeout) {
    std::optional<in_addr> address = Resolve(host);
    if (!address) return kNoUsableReply;
    std::optional<IcmpSocket> icmp = OpenIcmpSocket();
    if (!icmp) return kNoUsableReply;

    // Only the low 16 bits fit: process 70000 uses 4464.
    std::uint16_t identifier = static_cast<std::uint16_t>(::getpid());
    std::uint16_t sequence = NextSequence();
    auto request = EchoRequest(identifier, sequence);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_addr = *address;
    auto sent = std::chrono::steady_clock::now();
    if (::sendto(icmp->socket.Fd(), request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&target),
                 sizeof target) != static_cast<ssize_t>(request.size())) {
        return kNoReplyInTime;
    }
    // Only after sending, since an unbound ping socket gets its port, and with it the identifier,
    // during the send.
    if (!icmp->raw) identifier = PingSocketIdentifier(icmp->socket.Fd());
    return AwaitAnswer(*icmp, identifier, sequence, sent, timeout);
}

}  // namespace launcher::platform
