#include <string>

#include <gtest/gtest.h>

#include "core/release/ReleaseManifest.h"
#include "core/release/Sha256.h"
#include "core/release/UtcTime.h"

namespace launcher {
namespace {

const std::string kDigest = Sha256Hex("abc");
const std::string kRoot = "sequence=\"7\" expires=\"2027-01-14T18:00:00Z\" server=\"http://127.0.0.1:1/\"";

std::string Manifest(const std::string& files, const std::string& root = kRoot) {
    return "<?xml version=\"1.0\"?>\n<Release " + root + ">\n" + files + "</Release>\n";
}

std::string File(const std::string& attributes) { return "  <File " + attributes + "/>\n"; }
std::string Pack(const std::string& attributes) { return "  <Pack " + attributes + "/>\n"; }

TEST(ReleaseManifestTest, FormattedManifestReadsBackEqual) {
    ReleaseManifest manifest;
    manifest.sequence = 1765800000;
    manifest.expires = *ParseUtcTime("2027-01-14T18:00:00Z");
    manifest.server = "https://update.example.com:8443/live/";
    manifest.files.push_back(
        {ReleaseRole::kSettings, "en/settings.xml", 4711, kDigest, std::nullopt, std::nullopt, std::nullopt});
    manifest.files.push_back(
        {ReleaseRole::kTorrent, "patch/data.1A2B3C4D.torrent", 2400, kDigest, std::nullopt, 52428900, 52428800});
    manifest.files.push_back({ReleaseRole::kUpdater, "patch/launcher", 99, kDigest, ParseFourPartVersion("1.2.0.0"),
                              std::nullopt, std::nullopt});
    manifest.files.push_back({ReleaseRole::kClient, "patch/Varnel", 98, kDigest, ParseFourPartVersion("65535.0.3.1"),
                              std::nullopt, std::nullopt});
    manifest.packs.push_back({"data", 52428800, kDigest, 0x00ABCDEF});
    manifest.successorKeys = {"MCowBQYDK2VwAyEAt5XnPh50tNbBof8yGqQZUk346wPgXfQ4r9Jh3X8N6cI="};
    manifest.revokedKeys = {"MCowBQYDK2VwAyEAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA="};
    manifest.packs.push_back({"resources-2_x~", 0, Sha256Hex(""), std::nullopt});

    ReleaseManifest read = ParseReleaseManifest(FormatReleaseManifest(manifest));
    EXPECT_EQ(read.sequence, manifest.sequence);
    EXPECT_EQ(read.expires, manifest.expires);
    EXPECT_EQ(read.server, manifest.server);
    ASSERT_EQ(read.files.size(), 4u);
    for (std::size_t i = 0; i < read.files.size(); ++i) {
        EXPECT_EQ(read.files[i].role, manifest.files[i].role);
        EXPECT_EQ(read.files[i].path, manifest.files[i].path);
        EXPECT_EQ(read.files[i].size, manifest.files[i].size);
        EXPECT_EQ(read.files[i].sha256, manifest.files[i].sha256);
        EXPECT_EQ(read.files[i].version.has_value(), manifest.files[i].version.has_value());
        EXPECT_EQ(read.files[i].archiveBytes, manifest.files[i].archiveBytes);
        EXPECT_EQ(read.files[i].unpackedBytes, manifest.files[i].unpackedBytes);
    }
    EXPECT_EQ(read.Find("patch/launcher")->version->ToString(), "1.2.0.0");
    EXPECT_EQ(read.Find("patch/missing"), nullptr);
    ASSERT_EQ(read.packs.size(), 2u);
    for (std::size_t i = 0; i < read.packs.size(); ++i) {
        EXPECT_EQ(read.packs[i].name, manifest.packs[i].name);
        EXPECT_EQ(read.packs[i].size, manifest.packs[i].size);
        EXPECT_EQ(read.packs[i].sha256, manifest.packs[i].sha256);
        EXPECT_EQ(read.packs[i].checksum, manifest.packs[i].checksum);
    }
    EXPECT_NE(FormatReleaseManifest(manifest).find("checksum=\"00ABCDEF\""), std::string::npos);
    EXPECT_EQ(read.FindPack("data")->size, 52428800u);
    EXPECT_EQ(read.successorKeys, manifest.successorKeys);
    EXPECT_EQ(read.revokedKeys, manifest.revokedKeys);
    EXPECT_EQ(read.FindPack("Data"), nullptr);
}

// Releases written before packs were listed stay readable.
TEST(ReleaseManifestTest, AManifestWithoutPacksReadsWithNone) {
    ReleaseManifest read = ParseReleaseManifest(
        Manifest(File("role=\"torrent\" path=\"patch/a.torrent\" size=\"1\" sha256=\"" + kDigest + "\"")));
    EXPECT_EQ(read.files.size(), 1u);
    EXPECT_TRUE(read.packs.empty());
}

// Within its major version the format grows by what older launchers skip:
// they keep reading what they know, and keep every check of it.
TEST(ReleaseManifestTest, WhatALaterMinorVersionAddsIsSkipped) {
    const std::string pack = "name=\"data\" size=\"1\" sha256=\"" + kDigest + "\"";
    const std::string text = Manifest(
        "  <Mirror url=\"https://mirror.example.com/\"><Region name=\"eu\"/></Mirror>\n" +
            File("role=\"script\" path=\"patch/hook\" size=\"1\" sha256=\"" + kDigest + "\"") +
            File("role=\"torrent\" path=\"patch/a.torrent\" size=\"1\" sha256=\"" + kDigest + "\" priority=\"high\"") +
            "  <Pack " + pack + " delta=\"x\">note<Chunk/></Pack>\n",
        "format=\"1.7\" " + kRoot + " mirrors=\"2\"");
    ReleaseManifest read = ParseReleaseManifest(text);
    EXPECT_EQ(read.format.major, 1);
    EXPECT_EQ(read.format.minor, 7);
    ASSERT_EQ(read.files.size(), 1u);
    EXPECT_EQ(read.files[0].path, "patch/a.torrent");
    ASSERT_EQ(read.packs.size(), 1u);
    EXPECT_EQ(read.packs[0].name, "data");
    // Known elements are still checked in full.
    EXPECT_THROW(ParseReleaseManifest(Manifest(
                     File("role=\"torrent\" path=\"../a\" size=\"1\" sha256=\"" + kDigest + "\" priority=\"high\""),
                     "format=\"1.7\" " + kRoot)),
                 ReleaseManifestError);
    // The first format carried no number.
    EXPECT_EQ(ParseReleaseManifest(Manifest("")).format.minor, 0);
    EXPECT_NE(FormatReleaseManifest(read).find("<Release format=\"1.7\" "), std::string::npos);
}

TEST(ReleaseManifestTest, ANewerMajorFormatNeedsANewerLauncher) {
    try {
        ParseReleaseManifest(Manifest("<Anything/>", "format=\"2.0\" sequence=\"x\""));
        ADD_FAILURE() << "accepted";
    } catch (const ReleaseFormatTooNew& error) {
        EXPECT_NE(std::string(error.what()).find("format 2.0 needs a newer launcher (this one reads 1.x)"),
                  std::string::npos)
            << error.what();
    }
    EXPECT_EQ(LegacyReleaseName(1), "release-v1.xml");
}

TEST(ReleaseManifestTest, AnUnlistablePackNameIsRefusedWhenWriting) {
    for (const char* name : {"", "..", "a/b", "a&b", "a\"b", "a b"}) {
        ReleaseManifest manifest;
        manifest.server = "http://127.0.0.1:1/";
        manifest.packs.push_back({name, 1, kDigest, std::nullopt});
        EXPECT_THROW(FormatReleaseManifest(manifest), ReleaseManifestError) << name;
    }
}

TEST(ReleaseManifestTest, AnUnlistablePathIsRefusedWhenWriting) {
    ReleaseManifest manifest;
    manifest.server = "http://127.0.0.1:1/";
    manifest.files.push_back(
        {ReleaseRole::kTorrent, "patch/da ta.torrent", 1, kDigest, std::nullopt, std::nullopt, std::nullopt});
    EXPECT_THROW(FormatReleaseManifest(manifest), ReleaseManifestError);
}

TEST(ReleaseManifestTest, MalformedManifestsAreRefusedWithTheReason) {
    const std::string good = "role=\"torrent\" path=\"patch/a.torrent\" size=\"1\" sha256=\"" + kDigest + "\"";
    const std::string goodPack = "name=\"data\" size=\"1\" sha256=\"" + kDigest + "\"";
    struct Case {
        const char* what;
        std::string text;
        const char* reason;
    } cases[] = {
        {"not XML", "<Release", "not XML"},
        {"empty", "", "root"},
        {"another root", "<Publication sequence=\"1\" expires=\"2027-01-14T18:00:00Z\"/>", "root"},
        {"no sequence", Manifest("", "expires=\"2027-01-14T18:00:00Z\" server=\"http://a/\""), "sequence"},
        {"no server", Manifest("", "sequence=\"7\" expires=\"2027-01-14T18:00:00Z\""), "no server"},
        {"server without a slash", Manifest("", "sequence=\"7\" expires=\"2027-01-14T18:00:00Z\" server=\"http://a\""),
         "base URL"},
        {"server of another scheme",
         Manifest("", "sequence=\"7\" expires=\"2027-01-14T18:00:00Z\" server=\"file:///srv/\""), "base URL"},
        {"client listed as 0.0.0.0",
         Manifest(File("role=\"client\" path=\"a\" size=\"1\" sha256=\"" + kDigest + "\" version=\"0.0.0.0\"")),
         "version 0.0.0.0"},
        {"pack with a lower-case checksum", Manifest(Pack(goodPack + " checksum=\"00abcdef\"")), "checksum"},
        {"pack with a short checksum", Manifest(Pack(goodPack + " checksum=\"ABCDEF\"")), "checksum"},
        {"successor without a key", Manifest("  <Successor/>\n"), "Successor has no key"},
        {"revoked key not base64", Manifest("  <Revoked key=\"not a key at all, really\"/>\n"), "no base64 public key"},
        {"negative sequence", Manifest("", "sequence=\"-1\" expires=\"2027-01-14T18:00:00Z\""), "sequence"},
        {"sequence with a tail", Manifest("", "sequence=\"7x\" expires=\"2027-01-14T18:00:00Z\""), "sequence"},
        {"local expiry", Manifest("", "sequence=\"7\" expires=\"2027-01-14T18:00:00\""), "expiry"},
        {"impossible date", Manifest("", "sequence=\"7\" expires=\"2027-02-29T18:00:00Z\""), "expiry"},
        {"climbing path", Manifest(File("role=\"torrent\" path=\"patch/../x\" size=\"1\" sha256=\"" + kDigest + "\"")),
         "path"},
        {"absolute path", Manifest(File("role=\"torrent\" path=\"/etc/x\" size=\"1\" sha256=\"" + kDigest + "\"")),
         "path"},
        {"URL as path", Manifest(File("role=\"torrent\" path=\"http://evil/x\" size=\"1\" sha256=\"" + kDigest + "\"")),
         "path"},
        {"query in path", Manifest(File("role=\"torrent\" path=\"a?b\" size=\"1\" sha256=\"" + kDigest + "\"")),
         "path"},
        {"no size", Manifest(File("role=\"torrent\" path=\"a\" sha256=\"" + kDigest + "\"")), "size"},
        {"upper-case digest",
         Manifest(File("role=\"torrent\" path=\"a\" size=\"1\" sha256=\"" + Sha256Hex("x").replace(0, 1, "A") + "\"")),
         "SHA-256"},
        {"short digest", Manifest(File("role=\"torrent\" path=\"a\" size=\"1\" sha256=\"abc\"")), "SHA-256"},
        {"executable without version",
         Manifest(File("role=\"client\" path=\"a\" size=\"1\" sha256=\"" + kDigest + "\"")), "version"},
        {"five-part version",
         Manifest(File("role=\"client\" path=\"a\" size=\"1\" sha256=\"" + kDigest + "\" version=\"1.2.3.4.5\"")),
         "version"},
        {"version part too big",
         Manifest(File("role=\"updater\" path=\"a\" size=\"1\" sha256=\"" + kDigest + "\" version=\"1.2.3.65536\"")),
         "version"},
        {"torrent with version", Manifest(File(good + " version=\"1.0.0.0\"")), "version"},
        {"listed twice", Manifest(File(good) + File(good)), "twice"},
        {"sizes on a settings file",
         Manifest(File("role=\"settings\" path=\"a\" size=\"1\" sha256=\"" + kDigest + "\" unpacked=\"5\"")),
         "carries unpacked"},
        {"unpacked size not a number", Manifest(File(good + " unpacked=\"lots\"")), "decimal unpacked"},
        {"pack without name", Manifest(Pack("size=\"1\" sha256=\"" + kDigest + "\"")), "no name"},
        {"pack without size", Manifest(Pack("name=\"data\" sha256=\"" + kDigest + "\"")), "size"},
        {"pack without digest", Manifest(Pack("name=\"data\" size=\"1\"")), "no sha256"},
        {"pack with an upper-case digest",
         Manifest(Pack("name=\"data\" size=\"1\" sha256=\"" + Sha256Hex("x").replace(0, 1, "A") + "\"")), "SHA-256"},
        {"pack with a short digest", Manifest(Pack("name=\"data\" size=\"1\" sha256=\"abc\"")), "SHA-256"},
        {"pack with a negative size", Manifest(Pack("name=\"data\" size=\"-1\" sha256=\"" + kDigest + "\"")),
         "decimal size"},
        {"pack with a size past 64 bits",
         Manifest(Pack("name=\"data\" size=\"18446744073709551616\" sha256=\"" + kDigest + "\"")), "decimal size"},
        {"pack with a size in hex", Manifest(Pack("name=\"data\" size=\"0x10\" sha256=\"" + kDigest + "\"")),
         "decimal size"},
        {"pack listed twice", Manifest(Pack(goodPack) + Pack(goodPack)), "pack data is listed twice"},
        {"climbing pack name", Manifest(Pack("name=\"..\" size=\"1\" sha256=\"" + kDigest + "\"")), "unusable name"},
        {"pack name with a folder", Manifest(Pack("name=\"a/b\" size=\"1\" sha256=\"" + kDigest + "\"")),
         "unusable name"},
        {"pack name with a backslash", Manifest(Pack("name=\"a\\b\" size=\"1\" sha256=\"" + kDigest + "\"")),
         "unusable name"},
        {"pack name with a question separator", Manifest(Pack("name=\"a;b\" size=\"1\" sha256=\"" + kDigest + "\"")),
         "unusable name"},
        {"empty pack name", Manifest(Pack("name=\"\" size=\"1\" sha256=\"" + kDigest + "\"")), "unusable name"},
        {"too deep", Manifest("<x><a><b><c><d><e><f><g><h><i/></h></g></f></e></d></c></b></a></x>"), "deep"},
        {"malformed format", Manifest("", "format=\"1\" " + kRoot), "malformed format"},
        {"format with a tail", Manifest("", "format=\"1.0b\" " + kRoot), "malformed format"},
        {"format before the first", Manifest("", "format=\"0.9\" " + kRoot), "older than any"},
    };
    for (const Case& c : cases) {
        try {
            ParseReleaseManifest(c.text);
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const ReleaseManifestError& error) {
            EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << c.what << ": " << error.what();
        }
    }
}

TEST(UtcTimeTest, ReadsAndWritesTheOneForm) {
    EXPECT_EQ(ParseUtcTime("1970-01-01T00:00:00Z"), 0);
    EXPECT_EQ(ParseUtcTime("2000-02-29T12:34:56Z"), 951827696);
    EXPECT_EQ(FormatUtcTime(951827696), "2000-02-29T12:34:56Z");
    EXPECT_EQ(FormatUtcTime(*ParseUtcTime("2026-12-31T23:59:59Z")), "2026-12-31T23:59:59Z");
    for (const char* bad : {"2026-12-31 23:59:59Z", "2026-13-01T00:00:00Z", "2026-12-31T24:00:00Z",
                            "1969-12-31T23:59:59Z", "2026-1-31T23:59:59Z", "+026-12-31T23:59:59Z"}) {
        EXPECT_FALSE(ParseUtcTime(bad)) << bad;
    }
}

}  // namespace
}  // namespace launcher
