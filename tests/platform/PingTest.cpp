/*
 * Tests the ping code at two levels. ClassifyEchoAnswer gets packets put together by hand from
 * ICMP and IP headers, with no network involved. PingHost really sends: once on the machine's own
 * loopback, then in forked children that each have a network namespace, whose settings
 * SetUpNetwork changes and whose result comes back through a pipe. Where the system permits no
 * ICMP socket or namespace, the test concerned is skipped.
 */
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Ping.h"

namespace launcher::platform {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The two bytes differ, so reading the id in the wrong byte order gives 0x3412 and fails the reply
// rows.
constexpr std::uint16_t kId = 0x1234;
constexpr std::uint16_t kSeq = 7;

// The 8-byte echo header: type, code, two checksum bytes, then id and sequence with the high byte
// first. kId becomes 0x12, 0x34. The checksum stays 0, so the rows that expect a reply rely on it
// not being verified.
Bytes Icmp(std::uint8_t type, std::uint16_t id, std::uint16_t seq) {
    return {type,
            0,
            0,
            0,
            static_cast<std::uint8_t>(id >> 8),
            static_cast<std::uint8_t>(id),
            static_cast<std::uint8_t>(seq >> 8),
            static_cast<std::uint8_t>(seq)};
}

// The first byte holds version 4 and the header length in 32-bit words: 0x45 for the plain 20
// bytes, 0x47 for 28 bytes with two option words. The other fields stay 0, so these packets name
// no protocol or address.
Bytes IpHeader(std::size_t optionWords = 0) {
    Bytes header(20 + optionWords * 4, 0);
    header[0] = static_cast<std::uint8_t>(0x40 | (5 + optionWords));
    return header;
}

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// An ICMP error (type 3 = destination unreachable) quoting `quoted`.
Bytes ErrorAbout(const Bytes& quoted, std::uint8_t type = 3) { return Join({Icmp(type, 0, 0), IpHeader(), quoted}); }

TEST(ClassifyEchoAnswerTest, Table) {
    struct Case {
        const char* name;
        Bytes packet;
        bool withIpHeader;
        EchoAnswer expected;
    };
    // Raw sockets deliver the IP header and ping sockets do not, hence the flag in each row. Near
    // misses differ from a good packet by one in id or sequence. In the malformed rows, 0x4f
    // claims 60 bytes where 11 exist, 0x44 claims 16 where 20 is the minimum, and 0x65 says
    // version 6.
    const Case cases[] = {
        {"reply on a ping socket", Icmp(0, kId, kSeq), false, EchoAnswer::kReply},
        {"reply on a raw socket", Join({IpHeader(), Icmp(0, kId, kSeq)}), true, EchoAnswer::kReply},
        {"reply after IP options", Join({IpHeader(2), Icmp(0, kId, kSeq)}), true, EchoAnswer::kReply},
        {"reply to another sequence", Icmp(0, kId, kSeq + 1), false, EchoAnswer::kUnrelated},
        {"reply to another program", Join({IpHeader(), Icmp(0, kId + 1, kSeq)}), true, EchoAnswer::kUnrelated},
        {"our own request looped back", Join({IpHeader(), Icmp(8, kId, kSeq)}), true, EchoAnswer::kUnrelated},
        {"unreachable about our request", Join({IpHeader(), ErrorAbout(Icmp(8, kId, kSeq))}), true, EchoAnswer::kError},
        {"time exceeded on a ping socket", ErrorAbout(Icmp(8, kId, kSeq), 11), false, EchoAnswer::kError},
        {"unreachable about another request", Join({IpHeader(), ErrorAbout(Icmp(8, kId, kSeq + 1))}), true,
         EchoAnswer::kUnrelated},
        {"unreachable quoting too little", ErrorAbout({8, 0, 0, 0}), false, EchoAnswer::kUnrelated},
        {"short ICMP header", {0, 0, 0x12}, false, EchoAnswer::kUnrelated},
        {"empty", {}, true, EchoAnswer::kUnrelated},
        {"IP header length beyond the packet", Join({Bytes{0x4f}, Bytes(10, 0)}), true, EchoAnswer::kUnrelated},
        {"IP header length below minimum", Join({Bytes{0x44}, Bytes(30, 0)}), true, EchoAnswer::kUnrelated},
        {"not IPv4", Join({Bytes{0x65}, Bytes(30, 0)}), true, EchoAnswer::kUnrelated},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ClassifyEchoAnswer(c.packet, c.withIpHeader, kId, kSeq), c.expected) << c.name;
    }
}

bool CanOpenIcmpSocket() {
    // Linux grants the two kinds separately: datagram ICMP sockets by group id, raw ones by
    // privilege. Either one is enough for the test.
    for (int type : {SOCK_DGRAM, SOCK_RAW}) {
        int fd = ::socket(AF_INET, type, IPPROTO_ICMP);
        if (fd >= 0) {
            ::close(fd);
            return true;
        }
    }
    return false;
}

TEST(PingHostTest, LoopbackAnswers) {
    if (!CanOpenIcmpSocket()) GTEST_SKIP() << "no ICMP socket permitted";
    // Failures are negative, so 0 is a valid time for a fast answer.
    EXPECT_GE(PingHost("127.0.0.1"), 0);
}

// --- Probes in a private network namespace, where no packet can leave the
// machine and the test may change the network's settings.

struct PrivateNetwork {
    bool loopbackUp = true;
    bool pingSockets = false;  // unprivileged ICMP sockets allowed
    bool ignoreEcho = false;   // the kernel does not answer echo requests
};

bool WriteProcFile(const char* path, const char* value) {
    std::ofstream file(path);
    file << value;
    // The value sits in the stream's buffer until here, so a refusal by the kernel shows up in the
    // state only after the flush.
    file.flush();
    return static_cast<bool>(file);
}

bool BringLoopbackUp() {
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) return false;
    ifreq request{};
    // The zeroed struct and the limit of IFNAMSIZ - 1 keep the name terminated.
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    // SIOCSIFFLAGS replaces the whole set of flags, so the present ones are read first and IFF_UP
    // is added to them.
    bool ok = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
    ok = ok && ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    ::close(fd);
    return ok;
}

// Must run inside the new namespace, where loopback starts out down and these settings do not
// touch the machine's own.
bool SetUpNetwork(const PrivateNetwork& network) {
    if (network.loopbackUp && !BringLoopbackUp()) return false;
    // The range names the groups that may open ping sockets. "1 0" below is an empty range, which
    // leaves raw sockets as the only way.
    if (network.pingSockets && !WriteProcFile("/proc/sys/net/ipv4/ping_group_range", "0 2147483647")) return false;
    if (!network.pingSockets && !WriteProcFile("/proc/sys/net/ipv4/ping_group_range", "1 0")) return false;
    if (network.ignoreEcho && !WriteProcFile("/proc/sys/net/ipv4/icmp_echo_ignore_all", "1")) return false;
    return true;
}

// Runs `probe` in a child process inside a new network namespace; nullopt
// when the system does not allow one.
std::optional<int> InPrivateNetwork(const PrivateNetwork& network, const std::function<int()>& probe) {
    std::array<int, 2> channel{};
    if (::pipe(channel.data()) != 0) return std::nullopt;
    // unshare() moves the calling process, so it happens in a child and the test itself keeps its
    // network.
    pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        int result = 0;
        bool ready = ::unshare(CLONE_NEWNET) == 0 && SetUpNetwork(network);
        if (ready) result = probe();
        // Without a ready network nothing is written; the parent then reads the end of the pipe
        // and returns nullopt, which keeps "not permitted" apart from any result of the probe.
        if (ready) (void)!::write(channel[1], &result, sizeof result);
        ::_exit(0);
    }
    ::close(channel[1]);
    int result = 0;
    // Our write end has to be closed by now, or this read would wait forever on a child that wrote
    // nothing.
    bool got = child > 0 && ::read(channel[0], &result, sizeof result) == sizeof result;
    ::close(channel[0]);
    if (child > 0) ::waitpid(child, nullptr, 0);
    if (!got) return std::nullopt;
    return result;
}

TEST(PingHostTest, InPrivateNetwork) {
    using std::chrono::milliseconds;
    struct Case {
        const char* name;
        PrivateNetwork network;
        std::string host;
        milliseconds timeout;
        int low, high;  // expected result range
    };
    // The three flags are loopbackUp, pingSockets and ignoreEcho. The rows expect -1 for a name
    // that does not resolve, and -2 both when no answer comes and when the request cannot be sent.
    const Case cases[] = {
        {"raw socket, dotted address", {true, false, false}, "127.0.0.1", kPingTimeout, 0, 4999},
        {"ping socket, dotted address", {true, true, false}, "127.0.0.1", kPingTimeout, 0, 4999},
        {"name that cannot resolve", {true, false, false}, "no-such-host.invalid", kPingTimeout, -1, -1},
        {"raw socket, no answer in time", {true, false, true}, "127.0.0.1", milliseconds(300), -2, -2},
        {"ping socket, no answer in time", {true, true, true}, "127.0.0.1", milliseconds(300), -2, -2},
        {"no route, request not sent", {false, false, false}, "127.0.0.1", kPingTimeout, -2, -2},
    };
    for (const Case& c : cases) {
        auto started = std::chrono::steady_clock::now();
        std::optional<int> result = InPrivateNetwork(c.network, [&] { return PingHost(c.host, c.timeout); });
        // Ends the whole test, not just this row.
        if (!result) GTEST_SKIP() << "no private network namespace permitted";
        EXPECT_GE(*result, c.low) << c.name;
        EXPECT_LE(*result, c.high) << c.name;
        // The bound includes the fork and the network setup: a 300 ms ping has to be over within
        // 2300 ms.
        EXPECT_LT(std::chrono::steady_clock::now() - started, c.timeout + milliseconds(2000)) << c.name;
    }
}

}  // namespace
}  // namespace launcher::platform
