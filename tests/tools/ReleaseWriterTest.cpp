// The packs of a publication's signed release: the size and SHA-256 of every
// pack at its newest version, kept for packs an append leaves as they were,
// and through a re-signing.

#include <filesystem>

#include <gtest/gtest.h>

#include "Publisher.h"
#include "TestPublication.h"
#include "core/release/ReleaseManifest.h"
#include "core/release/Sha256.h"
#include "core/release/SignatureVerifier.h"
#include "support/RandomBytes.h"
#include "support/TempDir.h"

namespace launcher {
namespace {

namespace fs = std::filesystem;
using testing::RandomBytes;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// Writes small packs into version folders, publishes them with the real publisher and compares the
// release read back from disk with the pack files themselves. WritePack fills a version's folder,
// Publish names two such folders and the output folder, and ListedPacks reads the result through
// SignedRelease, so each comparison of the list checks the signature too. The steps build on one
// output folder: a first publication, an append onto it, then a re-signing. Packs have to be
// written before Publish or Expected names them.
class ReleaseWriterTest : public ::testing::Test {
protected:
    fs::path Pack(const std::string& version, const std::string& name) const {
        return dir_ / version / "packs" / (name + ".so");
    }
    void WritePack(const std::string& version, const std::string& name, const std::string& bytes) {
        // Does nothing when an earlier pack already made the version's folder.
        fs::create_directories(dir_ / version / "packs");
        WriteFile(Pack(version, name), bytes);
    }
    void Publish(const std::string& from, const std::string& to, bool append) {
        publish::PublishOptions options = testing::SmallPublicationOptions(dir_.path(), from, to, out_);
        options.append = append;
        publish::Publish(options, [](const std::string&) {});
    }
    ReleaseManifest SignedRelease() const {
        std::string text = ReadFile(out_ / "release.xml");
        // EXPECT and not ASSERT, since ASSERT can only return from a void function; after a bad
        // signature the text is still parsed.
        EXPECT_TRUE(VerifySignature(text, ReadFile(out_ / "release.xml.sig"), LAUNCHER_DEV_PUBLIC_KEY));
        return ParseReleaseManifest(text);
    }
    // name, size, digest of every listed pack, in the release's order.
    std::vector<std::tuple<std::string, std::uint64_t, std::string>> ListedPacks() const {
        std::vector<std::tuple<std::string, std::uint64_t, std::string>> packs;
        for (const ReleasePack& pack : SignedRelease().packs) packs.emplace_back(pack.name, pack.size, pack.sha256);
        return packs;
    }
    std::tuple<std::string, std::uint64_t, std::string> Expected(const std::string& version,
                                                                 const std::string& name) const {
        return {name, fs::file_size(Pack(version, name)), *FileSha256Hex(Pack(version, name))};
    }

    TempDir dir_;
    // Built from dir_, so it has to stay declared after it.
    fs::path out_ = dir_ / "pub";
};

TEST_F(ReleaseWriterTest, ListsEveryPackAtItsNewestVersionAndKeepsThemThroughAppendsAndResigning) {
    const std::string data1 = RandomBytes(40000, 1);
    std::string data2 = data1;
    // One changed byte keeps the size at 40000, so only the digest tells v1's data from v2's.
    data2[5] ^= 0x11;
    WritePack("v1", "data", data1);
    WritePack("v1", "audio", RandomBytes(9000, 2));
    WritePack("v2", "data", data2);
    WritePack("v2", "audio", ReadFile(Pack("v1", "audio")));
    // New in v2 and empty: it must be listed with size 0.
    WritePack("v2", "music", "");
    Publish("v1", "v2", false);
    EXPECT_EQ(ListedPacks(), (std::vector{Expected("v2", "audio"), Expected("v2", "data"), Expected("v2", "music")}));

    // Only data changes in v3: the packs not given again keep their entries.
    std::string data3 = data2;
    data3[10] ^= 0x22;
    WritePack("v3", "data", data3);
    Publish("v2", "v3", true);
    const auto afterAppend = ListedPacks();
    EXPECT_EQ(afterAppend, (std::vector{Expected("v2", "audio"), Expected("v3", "data"), Expected("v2", "music")}));

    // No version folders are given here, so the pack entries can only come from what the output
    // folder holds.
    publish::PublishOptions options;
    options.outFolder = out_;
    options.signingKey = LAUNCHER_DEV_SIGNING_KEY;
    publish::Resign(options, [](const std::string&) {});
    EXPECT_EQ(ListedPacks(), afterAppend);
}

}  // namespace
}  // namespace launcher
