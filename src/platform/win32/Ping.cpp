/*
 * Measures one ICMP echo round trip over IPv4 and folds the outcome into a single int: zero or
 * more is the time in milliseconds, a negative value is a failure code. The host is first turned
 * into an address, then an ICMP handle is opened and one blocking request is sent. The two wrapper
 * classes release what they opened on every return path.
 */
#include "platform/Ping.h"

// The system's headers need each other in this order.
// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>
#include <icmpapi.h>
// clang-format on

#include <array>
#include <optional>
#include <vector>

namespace launcher::platform {
namespace {

// Failures are negative because 0 is a real result: a round trip of under a millisecond.
constexpr int kNoUsableReply = -1;
constexpr int kNoReplyInTime = -2;
constexpr std::size_t kPayloadSize = 32;

class Winsock {
public:
    Winsock() { ready_ = ::WSAStartup(MAKEWORD(2, 2), &data_) == 0; }
    ~Winsock() {
        if (ready_) ::WSACleanup();
    }
    Winsock(const Winsock&) = delete;
    Winsock& operator=(const Winsock&) = delete;
    bool ready() const { return ready_; }

private:
    WSADATA data_{};
    bool ready_ = false;
};

std::optional<in_addr> Resolve(const std::string& host) {
    in_addr address{};
    if (::inet_pton(AF_INET, host.c_str(), &address) == 1) return address;
    Winsock winsock;
    if (!winsock.ready()) return std::nullopt;
    addrinfo hints{};
    // Asking for IPv4 alone is what makes the sockaddr_in cast below valid.
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return std::nullopt;
    address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
    ::freeaddrinfo(found);
    return address;
}

class IcmpHandle {
public:
    IcmpHandle() : handle_(::IcmpCreateFile()) {}
    ~IcmpHandle() {
        if (valid()) ::IcmpCloseHandle(handle_);
    }
    IcmpHandle(const IcmpHandle&) = delete;
    IcmpHandle& operator=(const IcmpHandle&) = delete;
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

}  // namespace

// IcmpSendEcho needs no rights of its own, unlike a raw socket.
int PingHost(const std::string& host, std::chrono::milliseconds timeout) {
    std::optional<in_addr> address = Resolve(host);
    if (!address) return kNoUsableReply;
    IcmpHandle icmp;
    if (!icmp.valid()) return kNoUsableReply;

    std::array<char, kPayloadSize> payload{};
    for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(32 + i);
    // Room for one reply, its payload and an ICMP error's quoted header.
    std::vector<unsigned char> reply(sizeof(ICMP_ECHO_REPLY) + kPayloadSize + 8 + 64);
    const DWORD answers =
        ::IcmpSendEcho(icmp.get(), address->S_un.S_addr, payload.data(), static_cast<WORD>(payload.size()), nullptr,
                       reply.data(), static_cast<DWORD>(reply.size()), static_cast<DWORD>(timeout.count()));
    // With no answers the buffer holds no reply to read, so the cause comes from GetLastError.
    if (answers == 0) {
        return ::GetLastError() == IP_REQ_TIMED_OUT ? kNoReplyInTime : kNoUsableReply;
    }
    const auto* echo = reinterpret_cast<const ICMP_ECHO_REPLY*>(reply.data());
    // An answer may still be an ICMP error, such as an unreachable host, so the status is checked
    // before the time is used.
    switch (echo->Status) {
    case IP_SUCCESS: return static_cast<int>(echo->RoundTripTime);
    case IP_REQ_TIMED_OUT: return kNoReplyInTime;
    default: return kNoUsableReply;
    }
}

}  // namespace launcher::platform
