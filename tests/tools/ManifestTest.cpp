// The manifest and the command line of publish-update.

#include <gtest/gtest.h>

#include "Manifest.h"
#include "PublishOptions.h"
#include "support/TempDir.h"

namespace launcher {
namespace {

using publish::FourPartVersion;
using publish::LoadManifest;
using publish::Manifest;
using publish::ManifestError;
using testing::TempDir;
using testing::WriteFile;

// Saves a manifest with a different value in each field and compares it after loading, so that a
// field dropped or mixed up with its neighbour shows.
TEST(ManifestTest, RoundTripsEverything) {
    TempDir dir;
    Manifest manifest;
    manifest.adlerFill = 0x2000;
    manifest.adlerVoid = 0x6000;
    // 65535 is the largest 16-bit number, so a version part cut to a signed 16-bit value would
    // come back changed.
    manifest.launcherVersion = *FourPartVersion::Parse("1.0.65535.7");
    manifest.clientVersion = *FourPartVersion::Parse("3.2.1.0");
    // The names are in reverse alphabetical order on purpose: a loader or writer that sorts the
    // packs would put "alpha" first. The first pack has no patch sources and the second has two,
    // which covers both shapes.
    manifest.packs.push_back({"zeta", "0000000A", {}});
    manifest.packs.push_back({"alpha", "FFFFFFFF", {"00000001", "ABCDEF01"}});
    publish::SaveManifest(manifest, dir / "manifest.xml");

    Manifest loaded = LoadManifest(dir / "manifest.xml");
    EXPECT_EQ(loaded.adlerFill, 0x2000);
    EXPECT_EQ(loaded.adlerVoid, 0x6000);
    EXPECT_EQ(loaded.launcherVersion.ToString(), "1.0.65535.7");
    EXPECT_EQ(loaded.clientVersion.ToString(), "3.2.1.0");
    // Stops the test on a wrong count, because the lines below index the vector.
    ASSERT_EQ(loaded.packs.size(), 2u);
    EXPECT_EQ(loaded.packs[0].name, "zeta");  // publication order, not name order
    EXPECT_EQ(loaded.packs[1].current, "FFFFFFFF");
    EXPECT_EQ(loaded.packs[1].patchedFrom, (std::set<std::string>{"00000001", "ABCDEF01"}));
}

// Each case pairs a broken file with a piece of the message expected, so a file refused for some
// other reason fails too.
TEST(ManifestTest, RefusesMalformedFilesWithTheReason) {
    TempDir dir;
    const std::pair<const char*, const char*> cases[] = {
        {"", "no Publication"},
        {"not xml at all <", "cannot read"},
        {"<Publication><Packs>", "cannot read"},
        {"<Other/>", "no Publication"},
        {"<Publication><Sampling fill=\"0\" void=\"0xF00000\"/></Publication>", "fill"},
        {"<Publication><Sampling fill=\"0x100000\" void=\"lots\"/></Publication>", "void"},
        {"<Publication><Launcher version=\"1.0\"/></Publication>", "Launcher version"},
        {"<Publication><Packs><Pack name=\"data\" current=\"abcdef01\"/></Packs></Publication>", "HEX8"},
        {"<Publication><Packs><Pack name=\"../data\" current=\"ABCDEF01\"/></Packs></Publication>", "not usable"},
        {"<Publication><Packs><Pack name=\"data\" current=\"ABCDEF01\"><PatchFrom checksum=\"1\"/></Pack>"
         "</Packs></Publication>",
         "patch checksum"},
        {"<Publication><Packs><Pack name=\"data\" current=\"ABCDEF01\"/><Pack name=\"data\" current=\"ABCDEF02\"/>"
         "</Packs></Publication>",
         "twice"},
    };
    for (const auto& [text, reason] : cases) {
        // The same file is overwritten for each case; WriteFile truncates, so nothing of a longer
        // earlier text stays behind.
        WriteFile(dir / "manifest.xml", text);
        try {
            LoadManifest(dir / "manifest.xml");
            // Reached only when nothing was thrown. It records the failure without leaving the
            // loop, so the remaining cases still run; an exception of another type is not caught
            // and fails the test.
            ADD_FAILURE() << "accepted: " << text;
        } catch (const ManifestError& error) {
            EXPECT_NE(std::string(error.what()).find(reason), std::string::npos) << error.what();
        }
    }
    // A file that cannot be opened has to give the same exception type as a malformed one, so
    // callers need a single catch.
    EXPECT_THROW(LoadManifest(dir / "missing.xml"), ManifestError);
}

// Covers three accepted command lines (a publication, one with live news, and resign) and then a
// table of refused ones.
TEST(PublishCommandLineTest, ReadsOptionsAndRefusesBadOnes) {
    auto line = publish::ParsePublishCommandLine({"--old", "a", "--new", "b", "--out", "c", "--append", "--adler-fill",
                                                  "0x2000", "--adler-void", "4096", "--client-version", "1.2.3.4",
                                                  "--server-url", "https://update.example/", "--signing-key", "k.pem",
                                                  "--expires-days", "7"});
    // Errors come back in a field rather than as exceptions, so this stops the test before options
    // from a failed parse are looked at.
    ASSERT_EQ(line.error, "");
    EXPECT_FALSE(line.options.resign);
    EXPECT_EQ(line.options.serverUrl, "https://update.example/");
    EXPECT_EQ(*line.options.signingKey, "k.pem");
    EXPECT_EQ(line.options.expiryDays, 7);
    EXPECT_EQ(*line.options.oldFolder, "a");
    EXPECT_EQ(line.options.newFolder, "b");
    EXPECT_TRUE(line.options.append);
    // The sampling sizes may be given in hexadecimal or decimal: "0x2000" is 8192, and "4096"
    // stays as it is.
    EXPECT_EQ(line.options.adlerFill, 0x2000);
    EXPECT_EQ(line.options.adlerVoid, 4096);
    EXPECT_EQ(line.options.clientVersion->ToString(), "1.2.3.4");
    // Options left out keep their defaults; the next command line gives both of these.
    EXPECT_TRUE(line.options.liveNewsUrl.empty());
    EXPECT_FALSE(line.options.newsJavaScript);
    auto news = publish::ParsePublishCommandLine({"--new", "b", "--out", "c", "--server-url", "https://update.example/",
                                                  "--signing-key", "k.pem", "--live-news",
                                                  "https://news.example/{lang}.html", "--news-javascript"});
    ASSERT_EQ(news.error, "");
    EXPECT_EQ(news.options.liveNewsUrl, "https://news.example/{lang}.html");
    EXPECT_TRUE(news.options.newsJavaScript);

    auto resign = publish::ParsePublishCommandLine({"resign", "--out", "c", "--signing-key", "k.pem"});
    ASSERT_EQ(resign.error, "");
    EXPECT_TRUE(resign.options.resign);
    // No --expires-days was given here, so this is the default of 30 days, against the 7 asked for
    // above.
    EXPECT_EQ(resign.options.expiryDays, 30);

    // The first two lack the server URL and the signing key. The next three give a URL without a
    // final slash, with another scheme than HTTP, and with a quote in it. Further down come
    // numbers out of range or with trailing letters, a file name that climbs out of its folder, a
    // version of three parts, an option without its value and an unknown one.
    const std::vector<std::string> bad[] = {
        {"--new", "b", "--out", "c", "--signing-key", "k"},
        {"--new", "b", "--out", "c", "--server-url", "http://s/"},
        {"--new", "b", "--out", "c", "--signing-key", "k", "--server-url", "http://s"},
        {"--new", "b", "--out", "c", "--signing-key", "k", "--server-url", "ftp://s/"},
        {"--new", "b", "--out", "c", "--signing-key", "k", "--server-url", "http://s/\"x"},
        {"--new", "b", "--out", "c", "--signing-key", "k", "--server-url", "http://s/", "--expires-days", "0"},
        {"resign", "--out", "c"},
        {"resign", "--signing-key", "k"},
        {"--new", "b"},
        {"--new", "b", "--out", "c", "--adler-fill", "0"},
        {"--new", "b", "--out", "c", "--adler-void", "12abc"},
        {"--new", "b", "--out", "c", "--game-filename", "../x"},
        {"--new", "b", "--out", "c", "--launcher-version", "1.2.3"},
        {"--new", "b", "--out", "c", "--tracker"},
        {"--new", "b", "--out", "c", "--frobnicate"},
        {"--new", "b", "--out", "c", "--live-news", "http://news.example/en.html"},
        {"--new", "b", "--out", "c", "--live-news", "file:///srv/news/en.html"},
        {"--new", "b", "--out", "c", "--live-news", "https://news.example/\"en.html"},
    };
    for (const auto& arguments : bad) {
        // Any error text will do. The last argument is printed to tell the cases apart, as it is
        // mostly the one that matters.
        EXPECT_NE(publish::ParsePublishCommandLine(arguments).error, "") << arguments.back();
    }
}

}  // namespace
}  // namespace launcher
