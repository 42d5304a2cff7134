#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "platform/PlayerSession.h"
#include "platform/UniqueFd.h"
#include "support/TempDir.h"

namespace launcher::platform {
namespace {

using testing::TempDir;

TEST(X11DisplayReachable, RefusesNamesThatAreNoDisplay) {
    // The names break the form "host:number" in different ways: no colon, no number after it, a
    // minus sign, or a letter behind the digits.
    for (const char* name : {"", "0", "abc", ":", ":x", ":-1", ":1x", "unix:"}) {
        EXPECT_FALSE(X11DisplayReachable(name)) << name;
    }
}

// An X server stand-in: a listening socket where the display's would be.
class FakeXServer : public ::testing::Test {
protected:
    // A display number whose abstract socket we can take (any other user's
    // server elsewhere on the machine is not disturbed).
    int ListenOnAbstractSocket() {
        for (int number = 4200; number < 4300; ++number) {
            UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
            // The name starts at the second byte. The first stays zero, which on Linux makes the
            // address abstract: no file is created, and the name is free again once the socket
            // closes.
            std::memcpy(address.sun_path + 1, path.data(), path.size());
            // The length must be exact, because in an abstract address trailing zero bytes would
            // count as part of the name. For display 4200 the path has 20 characters, so the
            // length is the offset of sun_path plus 21.
            const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + path.size());
            if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), length) == 0 &&
                ::listen(fd.get(), 16) == 0) {
                // The socket has to outlive this function. Tests stop the server by resetting this
                // member.
                server_ = std::move(fd);
                return number;
            }
        }
        return -1;
    }

    int ListenOnLoopbackPort() {
        for (int number = 4200; number < 4300; ++number) {
            UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
            sockaddr_in address{};
            address.sin_family = AF_INET;
            // X over TCP uses port 6000 plus the display number, so display 4200 listens on port
            // 10200.
            address.sin_port = htons(static_cast<std::uint16_t>(6000 + number));
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
                ::listen(fd.get(), 16) == 0) {
                server_ = std::move(fd);
                return number;
            }
        }
        return -1;
    }

    UniqueFd server_;
};

// The loop's 40 checks exceed the listen backlog of 16, and connections that nobody accepts stay
// queued even after the client has closed them.
TEST_F(FakeXServer, LocalDisplayAnswersWhileItsServerListens) {
    const int number = ListenOnAbstractSocket();
    ASSERT_GE(number, 0);
    const std::string display = ":" + std::to_string(number);
    EXPECT_TRUE(X11DisplayReachable(display));
    EXPECT_TRUE(X11DisplayReachable(display + ".0"));
    EXPECT_TRUE(X11DisplayReachable("unix" + display));
    // Nobody accepts here: the queue fills, and a full queue neither hangs
    // the check nor hides the server.
    for (int i = 0; i < 40; ++i) ASSERT_TRUE(X11DisplayReachable(display)) << i;
    server_.reset();
    EXPECT_FALSE(X11DisplayReachable(display));
}

TEST_F(FakeXServer, LoopbackDisplayAnswersOnItsPort) {
    const int number = ListenOnLoopbackPort();
    ASSERT_GE(number, 0);
    EXPECT_TRUE(X11DisplayReachable("localhost:" + std::to_string(number)));
    server_.reset();
    EXPECT_FALSE(X11DisplayReachable("127.0.0.1:" + std::to_string(number) + ".0"));
}

TEST(PlayerCanWriteFolder, FollowsTheFolderPermissions) {
    TempDir dir;
    EXPECT_TRUE(PlayerCanWriteFolder(dir.path()));
    EXPECT_FALSE(PlayerCanWriteFolder(dir / "missing"));
    // The skip comes after the two checks that hold for root as well and leaves the test before
    // the mode is changed.
    if (::geteuid() == 0) GTEST_SKIP() << "root may write anywhere";
    ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);
    EXPECT_FALSE(PlayerCanWriteFolder(dir.path()));
    ::chmod(dir.path().c_str(), 0755);
}

}  // namespace
}  // namespace launcher::platform
