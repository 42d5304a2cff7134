// Reading the answers to an echo request. Shared by every backend: the bytes
// are the same whichever way they arrive.
#include <optional>

#include "platform/Ping.h"

namespace launcher::platform {
namespace {

constexpr std::uint8_t kEchoReply = 0;
constexpr std::uint8_t kDestinationUnreachable = 3;
constexpr std::uint8_t kEchoRequest = 8;
constexpr std::uint8_t kTimeExceeded = 11;
constexpr std::uint8_t kParameterProblem = 12;
constexpr std::size_t kIcmpHeaderSize = 8;

std::uint16_t ReadBigEndian16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

// The bytes after the IPv4 header, or nothing when the header is malformed.
std::optional<std::span<const std::uint8_t>> SkipIpHeader(std::span<const std::uint8_t> packet) {
    if (packet.empty() || (packet[0] >> 4) != 4) return std::nullopt;
    std::size_t headerSize = static_cast<std::size_t>(packet[0] & 0x0f) * 4;
    if (headerSize < 20 || packet.size() < headerSize) return std::nullopt;
    return packet.subspan(headerSize);
}

bool IsOurRequest(std::span<const std::uint8_t> icmp, std::uint16_t identifier, std::uint16_t sequence) {
    return icmp.size() >= kIcmpHeaderSize && icmp[0] == kEchoRequest && ReadBigEndian16(icmp, 4) == identifier &&
           ReadBigEndian16(icmp, 6) == sequence;
}

}  // namespace

EchoAnswer ClassifyEchoAnswer(std::span<const std::uint8_t> packet, bool withIpHeader, std::uint16_t identifier,
                              std::uint16_t sequence) {
    std::span<const std::uint8_t> icmp = packet;
    if (withIpHeader) {
        auto inner = SkipIpHeader(packet);
        if (!inner) return EchoAnswer::kUnrelated;
        icmp = *inner;
    }
    if (icmp.size() < kIcmpHeaderSize) return EchoAnswer::kUnrelated;
    switch (icmp[0]) {
    case kEchoReply:
        return ReadBigEndian16(icmp, 4) == identifier && ReadBigEndian16(icmp, 6) == sequence ? EchoAnswer::kReply
                                                                                              : EchoAnswer::kUnrelated;
    case kDestinationUnreachable:
    case kTimeExceeded:
    case kParameterProblem: {
        // The error quotes the IPv4 header and the first 8 bytes of the
        // packet it is about.
        auto quoted = SkipIpHeader(icmp.subspan(kIcmpHeaderSize));
        return quoted && IsOurRequest(*quoted, identifier, sequence) ? EchoAnswer::kError : EchoAnswer::kUnrelated;
    }
    default: return EchoAnswer::kUnrelated;
    }
}

}  // namespace launcher::platform
