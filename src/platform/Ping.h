#pragma once
// One ICMP echo request ("ping"), to tell a dead update server from no
// internet at all.

#include <chrono>
#include <cstdint>
#include <span>
#include <string>

namespace launcher::platform {

constexpr std::chrono::milliseconds kPingTimeout{5000};

// Sends one echo to `host`, a dotted IPv4 address (used as it is) or a host
// name (looked up, first IPv4 address), and waits up to `timeout` for the
// answer. Returns the round-trip time in ms (0 or more); -1 when there is no
// usable reply: the name does not resolve, no ICMP socket can be opened, or
// the answer is an error such as destination unreachable; -2 when the request
// cannot be sent or no answer comes in time. Uses an unprivileged ping socket
// where the system allows one, a raw socket otherwise.
int PingHost(const std::string& host, std::chrono::milliseconds timeout = kPingTimeout);

enum class EchoAnswer {
    kUnrelated,  // not an answer to our request (another program's, our own echo request)
    kReply,      // the echo reply to our request
    kError,      // an ICMP error about our request
};

// Classifies one received packet: with its IPv4 header in front as a raw
// socket delivers it, or without as a ping socket does. Short or malformed
// packets are kUnrelated.
EchoAnswer ClassifyEchoAnswer(std::span<const std::uint8_t> packet, bool withIpHeader, std::uint16_t identifier,
                              std::uint16_t sequence);

}  // namespace launcher::platform
