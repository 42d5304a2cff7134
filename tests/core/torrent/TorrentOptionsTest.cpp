/*
 * Feeds in-memory settings to ReadTorrentOptions and checks the options that come out. Read wraps
 * a map in the lookup callback the reader expects, so no settings store is needed. The tests go
 * from no keys, through a full set of values, to values that cannot be used. An unusable port has
 * no fixed fallback, so those cases share a range check.
 */
#include <map>

#include <gtest/gtest.h>

#include "core/torrent/TorrentOptions.h"

namespace launcher {
namespace {

using Settings = std::map<std::string, std::string>;

TorrentOptions Read(const Settings& settings) {
    // An absent key gives nullopt while a stored empty string gives "", so tests can tell a
    // missing setting from an empty one. The callback borrows the map, which outlives the call.
    return ReadTorrentOptions([&](const std::string& key) -> std::optional<std::string> {
        auto found = settings.find(key);
        if (found == settings.end()) return std::nullopt;
        return found->second;
    });
}

void ExpectRandomPort(int port) {
    // Both ends are allowed, which leaves 65534 - 1025 + 1 = 64510 possible ports.
    EXPECT_GE(port, 1025);
    EXPECT_LE(port, 65534);
}

TEST(TorrentOptions, MissingKeysGiveTheDefaults) {
    auto options = Read({});
    ExpectRandomPort(options.outgoingPort);
    EXPECT_EQ(options.userAgent, "Varnel");
    EXPECT_FALSE(options.upnp);
    EXPECT_EQ(options.uploadRateLimit, 0);
    EXPECT_EQ(options.downloadRateLimit, 0);
    EXPECT_FALSE(options.listenInterfaces.has_value());
    EXPECT_TRUE(options.enableDht);
    EXPECT_TRUE(options.enableLsd);
    EXPECT_TRUE(options.enableNatpmp);
}

TEST(TorrentOptions, ValuesAreReadAsTheSettingsStoreGivesThem) {
    auto options = Read({{"IncommingConnections", "6881"},
                         {"UserAgent", "  Client 2.0"},
                         {"UPnP", "1"},
                         {"UploadSpeed", "51200"},
                         {"DownloadSpeed", "1048576"},
                         {"ListenInterfaces", " 127.0.0.1:0,[::1]:0 "},
                         {"EnableDHT", "0"},
                         {"EnableLSD", "0"},
                         {"EnableNATPMP", "1"}});
    EXPECT_EQ(options.outgoingPort, 6881);
    // Leading blanks are skipped and the value ends at the next blank, so "  Client 2.0" gives
    // "Client".
    EXPECT_EQ(options.userAgent, "Client");
    EXPECT_TRUE(options.upnp);
    EXPECT_EQ(options.uploadRateLimit, 51200);
    EXPECT_EQ(options.downloadRateLimit, 1048576);
    EXPECT_EQ(options.listenInterfaces, "127.0.0.1:0,[::1]:0");
    EXPECT_FALSE(options.enableDht);
    EXPECT_FALSE(options.enableLsd);
    EXPECT_TRUE(options.enableNatpmp);
}

TEST(TorrentOptions, OddValuesFallBackSafely) {
    // A switch is on only for "1"; a negative upload limit means unlimited;
    // a port that cannot be read keeps the random one.
    EXPECT_FALSE(Read({{"UPnP", "true"}}).upnp);
    EXPECT_FALSE(Read({{"EnableDHT", "yes"}}).enableDht);
    EXPECT_EQ(Read({{"UploadSpeed", "-5"}}).uploadRateLimit, 0);
    EXPECT_EQ(Read({{"UploadSpeed", "fast"}}).uploadRateLimit, 0);
    EXPECT_EQ(Read({{"DownloadSpeed", "-1"}}).downloadRateLimit, 0);
    EXPECT_EQ(Read({{"DownloadSpeed", "0"}}).downloadRateLimit, 0);
    EXPECT_EQ(Read({{"UserAgent", "   "}}).userAgent, "Varnel");
    EXPECT_FALSE(Read({{"ListenInterfaces", ""}}).listenInterfaces.has_value());
    // "70000" and "-1" are numbers but no ports; they are treated like text that is not a number.
    for (const char* port : {"", "abc", "70000", "-1"}) {
        SCOPED_TRACE(port);
        ExpectRandomPort(Read({{"IncommingConnections", port}}).outgoingPort);
    }
}

TEST(TorrentOptions, RandomPortsStayInTheirRange) {
    for (int i = 0; i < 10000; ++i) {
        ExpectRandomPort(RandomTorrentPort());
    }
}

}  // namespace
}  // namespace launcher
