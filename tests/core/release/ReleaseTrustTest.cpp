#include <cstdio>
#include <memory>

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include "core/release/ReleaseSequences.h"
#include "core/release/ReleaseTrust.h"
#include "core/release/Sha256.h"
#include "core/release/SignatureVerifier.h"
#include "core/release/UtcTime.h"
#include "support/TempDir.h"

namespace launcher {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

const std::int64_t kNow = *ParseUtcTime("2026-12-15T12:00:00Z");
const std::string kServer = "http://127.0.0.1:1/";

fs::path MakeOtherKey(const fs::path& pem) {
    std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), &EVP_PKEY_free);
    std::unique_ptr<FILE, int (*)(FILE*)> out(std::fopen(pem.c_str(), "wb"), &std::fclose);
    if (!key || !out || PEM_write_PrivateKey(out.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
        throw std::runtime_error("cannot make a key");
    }
    out.reset();
    fs::permissions(pem, fs::perms::owner_read | fs::perms::owner_write);
    return pem;
}

class ReleaseTrustTest : public ::testing::Test {
protected:
    std::string Text(std::uint64_t sequence, const std::string& expires = "2027-01-14T18:00:00Z") const {
        ReleaseManifest manifest;
        manifest.sequence = sequence;
        manifest.expires = *ParseUtcTime(expires);
        manifest.files.push_back(
            {ReleaseRole::Settings, "en/settings.xml", 3, Sha256Hex("abc"), std::nullopt, std::nullopt, std::nullopt});
        return FormatReleaseManifest(manifest);
    }

    ReleaseManifest Accept(const std::string& text, const fs::path& key = LAUNCHER_DEV_SIGNING_KEY,
                           const std::string& server = kServer) const {
        return AcceptRelease(server, text, SignBytes(text, key), trust_);
    }

    std::string Refusal(const std::string& text, const fs::path& key = LAUNCHER_DEV_SIGNING_KEY) const {
        try {
            Accept(text, key);
        } catch (const ReleaseRefused& refused) {
            return refused.what();
        }
        return "accepted";
    }

    TempDir dir_;
    ReleaseTrust trust_{BuiltInUpdatePublicKey(), dir_ / kReleaseSequenceFileName, [] { return kNow; }};
};

TEST_F(ReleaseTrustTest, ASignedCurrentManifestIsAcceptedAndItsSequenceKept) {
    if (std::string(LAUNCHER_DEV_SIGNING_KEY).empty()) GTEST_SKIP() << "built with a release key";
    ReleaseManifest manifest = Accept(Text(100));
    ASSERT_NE(manifest.Find("en/settings.xml"), nullptr);
    EXPECT_EQ(LoadReleaseSequences(trust_.sequenceFile).at(kServer), 100u);
    // The same publication fetched again, and a newer one.
    EXPECT_NO_THROW(Accept(Text(100)));
    EXPECT_NO_THROW(Accept(Text(250)));
    EXPECT_EQ(LoadReleaseSequences(trust_.sequenceFile).at(kServer), 250u);
}

TEST_F(ReleaseTrustTest, OtherKeyReplayAndExpiryAreRefusedAndRecordNothing) {
    if (std::string(LAUNCHER_DEV_SIGNING_KEY).empty()) GTEST_SKIP() << "built with a release key";
    Accept(Text(200));
    const std::string stored = ReadFile(trust_.sequenceFile);
    const fs::path otherKey = MakeOtherKey(dir_ / "other.pem");

    EXPECT_NE(Refusal(Text(300), otherKey).find("not signed"), std::string::npos);
    EXPECT_NE(Refusal(Text(199)).find("older (sequence 199)"), std::string::npos);
    EXPECT_NE(Refusal(Text(300, "2026-12-15T12:00:00Z")).find("expired on 2026-12-15T12:00:00Z"), std::string::npos);
    std::string text = Text(300);
    std::string tampered = text;
    tampered.replace(tampered.find("size=\"3\""), 8, "size=\"4\"");
    EXPECT_THROW(AcceptRelease(kServer, tampered, SignBytes(text, LAUNCHER_DEV_SIGNING_KEY), trust_), ReleaseRefused);
    EXPECT_THROW(AcceptRelease(kServer, text, "", trust_), ReleaseRefused);
    EXPECT_EQ(ReadFile(trust_.sequenceFile), stored);
}

TEST_F(ReleaseTrustTest, SequencesAreKeptPerServer) {
    if (std::string(LAUNCHER_DEV_SIGNING_KEY).empty()) GTEST_SKIP() << "built with a release key";
    Accept(Text(500));
    EXPECT_NO_THROW(Accept(Text(10), LAUNCHER_DEV_SIGNING_KEY, "http://127.0.0.1:2/"));
    ReleaseSequences sequences = LoadReleaseSequences(trust_.sequenceFile);
    EXPECT_EQ(sequences.at(kServer), 500u);
    EXPECT_EQ(sequences.at("http://127.0.0.1:2/"), 10u);
}

TEST(ReleaseSequencesTest, DamagedLinesAreSkippedAndTheHighestKept) {
    TempDir dir;
    WriteFile(dir / "s.txt", "12 http://a/\nx http://b/\n13\n\n99999999999999999999999 http://c/\n7 http://a/\n");
    ReleaseSequences sequences = LoadReleaseSequences(dir / "s.txt");
    EXPECT_EQ(sequences.size(), 1u);
    EXPECT_EQ(sequences.at("http://a/"), 12u);
    EXPECT_TRUE(LoadReleaseSequences(dir / "missing.txt").empty());
}

}  // namespace
}  // namespace launcher
