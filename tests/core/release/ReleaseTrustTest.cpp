#include <cstdio>
#include <memory>
#include <set>

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include "core/release/ReleaseSequences.h"
#include "core/release/ReleaseTrust.h"
#include "core/release/Sha256.h"
#include "core/release/SignatureVerifier.h"
#include "core/release/TrustedKeys.h"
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
    std::string Text(std::uint64_t sequence, const std::string& expires = "2027-01-14T18:00:00Z",
                     const std::string& server = kServer) const {
        ReleaseManifest manifest;
        manifest.sequence = sequence;
        manifest.expires = *ParseUtcTime(expires);
        manifest.server = server;
        manifest.files.push_back(
            {ReleaseRole::kSettings, "en/settings.xml", 3, Sha256Hex("abc"), std::nullopt, std::nullopt, std::nullopt});
        return FormatReleaseManifest(manifest);
    }

    ReleaseManifest Accept(const std::string& text, const fs::path& key = LAUNCHER_DEV_SIGNING_KEY,
                           const std::string& server = kServer) const {
        return AcceptRelease(server, text, SignBytes(text, key), trust_);
    }

    std::string Refusal(const std::string& text, const fs::path& key = LAUNCHER_DEV_SIGNING_KEY,
                        const std::string& server = kServer) const {
        try {
            Accept(text, key, server);
        } catch (const ReleaseRefused& refused) {
            return refused.what();
        }
        return "accepted";
    }

    std::string KeyEntry() const { return "key:" + trust_.publicKeyBase64; }
    std::string ServerEntry(const std::string& server) const { return server + " " + KeyEntry(); }

    TempDir dir_;
    ReleaseTrust trust_{BuiltInUpdatePublicKey(), dir_ / kReleaseSequenceFileName, [] { return kNow; }};
};

TEST_F(ReleaseTrustTest, ASignedCurrentManifestIsAcceptedAndItsSequenceKept) {
    if (std::string(LAUNCHER_DEV_SIGNING_KEY).empty()) GTEST_SKIP() << "built with a release key";
    ReleaseManifest manifest = Accept(Text(100));
    ASSERT_NE(manifest.Find("en/settings.xml"), nullptr);
    EXPECT_EQ(LoadReleaseSequences(trust_.sequenceFile).at(ServerEntry(kServer)), 100u);
    // The same publication fetched again, and a newer one.
    EXPECT_NO_THROW(Accept(Text(100)));
    EXPECT_NO_THROW(Accept(Text(250)));
    EXPECT_EQ(LoadReleaseSequences(trust_.sequenceFile).at(ServerEntry(kServer)), 250u);
    EXPECT_EQ(LoadReleaseSequences(trust_.sequenceFile).at(KeyEntry()), 250u);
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

TEST_F(ReleaseTrustTest, AReleaseIsBoundToItsServer) {
    if (std::string(LAUNCHER_DEV_SIGNING_KEY).empty()) GTEST_SKIP() << "built with a release key";
    const std::string other = "http://127.0.0.1:2/";
    EXPECT_NE(Refusal(Text(600, "2027-01-14T18:00:00Z", other))
                  .find("fetched from " + kServer + " was published for " + other),
              std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(trust_.sequenceFile));
}

// Each server keeps its own floor once used, so a settings server and a
// game-data server signed on their own schedules both stay usable; a server
// used for the first time must not be older than the game data taken so far.
TEST_F(ReleaseTrustTest, FloorsHoldPerServerAndForNewServersPerKey) {
    if (std::string(LAUNCHER_DEV_SIGNING_KEY).empty()) GTEST_SKIP() << "built with a release key";
    const std::string settingsServer = "http://127.0.0.1:2/", newServer = "http://127.0.0.1:3/";
    Accept(Text(500));
    ReleaseTrust settingsTrust = trust_;
    settingsTrust.gameDataServer = false;
    const std::string first = Text(300, "2027-01-14T18:00:00Z", settingsServer),
                      later = Text(900, "2027-01-14T18:00:00Z", settingsServer);
    EXPECT_THROW(AcceptRelease(settingsServer, first, SignBytes(first, LAUNCHER_DEV_SIGNING_KEY), settingsTrust),
                 ReleaseRefused);  // a first use older than the game data taken
    EXPECT_NO_THROW(AcceptRelease(settingsServer, later, SignBytes(later, LAUNCHER_DEV_SIGNING_KEY), settingsTrust));
    EXPECT_NO_THROW(Accept(Text(501)));  // the game-data server's own floor is still its own
    EXPECT_NE(Refusal(Text(499)).find("older (sequence 499) than one already installed (501)"), std::string::npos);
    EXPECT_NE(Refusal(Text(400, "2027-01-14T18:00:00Z", newServer), LAUNCHER_DEV_SIGNING_KEY, newServer).find("older"),
              std::string::npos);
    EXPECT_NO_THROW(Accept(Text(501, "2027-01-14T18:00:00Z", newServer), LAUNCHER_DEV_SIGNING_KEY, newServer));
    EXPECT_EQ(LoadReleaseSequences(trust_.sequenceFile),
              (ReleaseSequences{{ServerEntry(kServer), 501},
                                {ServerEntry(settingsServer), 900},
                                {ServerEntry(newServer), 501},
                                {KeyEntry(), 501}}));
}

TEST_F(ReleaseTrustTest, ASequenceMoreThanAYearAheadIsRefusedAndRecordsNothing) {
    if (std::string(LAUNCHER_DEV_SIGNING_KEY).empty()) GTEST_SKIP() << "built with a release key";
    const std::uint64_t yearAhead = static_cast<std::uint64_t>(kNow + kMaxSequenceLeadSeconds);
    EXPECT_NO_THROW(Accept(Text(yearAhead)));
    const std::string stored = ReadFile(trust_.sequenceFile);
    for (std::uint64_t sequence : {yearAhead + 1, std::uint64_t{9999999999999999999u}}) {
        EXPECT_NE(Refusal(Text(sequence)).find("more than a year ahead of this computer's clock"), std::string::npos)
            << sequence;
    }
    EXPECT_EQ(ReadFile(trust_.sequenceFile), stored);
}

// A floor written before floors named their keys still holds, and is folded
// into the key of the next release accepted from its server.
TEST_F(ReleaseTrustTest, AFloorWithoutItsKeyHoldsUntilAReleaseReachesIt) {
    if (std::string(LAUNCHER_DEV_SIGNING_KEY).empty()) GTEST_SKIP() << "built with a release key";
    WriteFile(trust_.sequenceFile, "500 " + kServer + "\n");
    EXPECT_NE(Refusal(Text(499)).find("older (sequence 499) than one already installed (500)"), std::string::npos);
    EXPECT_NO_THROW(Accept(Text(600)));
    EXPECT_EQ(LoadReleaseSequences(trust_.sequenceFile),
              (ReleaseSequences{{ServerEntry(kServer), 600}, {KeyEntry(), 600}}));
}

// Whoever stole the key throws the sequence forward; the studio then moves
// to a new key as deploying.md says. The announcement and the releases
// signed with both keys are refused for the thief's floor but teach the new
// key; the revocation signed with it lifts every floor the stolen key raised.
TEST_F(ReleaseTrustTest, ARotationUndoesTheFloorAStolenKeyThrewForward) {
    if (std::string(LAUNCHER_DEV_SIGNING_KEY).empty()) GTEST_SKIP() << "built with a release key";
    const fs::path stolen = LAUNCHER_DEV_SIGNING_KEY;
    const fs::path newKey = MakeOtherKey(dir_ / "new.pem"), thiefKey = MakeOtherKey(dir_ / "thief.pem");
    const std::string newPublic = PublicKeyOfPrivateKey(newKey), stolenPublic = PublicKeyOfPrivateKey(stolen),
                      thiefPublic = PublicKeyOfPrivateKey(thiefKey);
    auto accept = [&](std::uint64_t sequence, std::vector<std::string> successors, std::vector<std::string> revoked,
                      const std::vector<fs::path>& keys) {
        ReleaseManifest manifest = ParseReleaseManifest(Text(sequence));
        manifest.successorKeys = std::move(successors);
        manifest.revokedKeys = std::move(revoked);
        const std::string release = FormatReleaseManifest(manifest);
        std::string signatures;
        for (const fs::path& key : keys) signatures += SignBytes(release, key);
        try {
            AcceptRelease(kServer, release, signatures, trust_);
            return std::string("accepted");
        } catch (const ReleaseRefused& refused) {
            return std::string(refused.what());
        }
    };
    const auto now = static_cast<std::uint64_t>(kNow);
    const std::uint64_t thrown = now + 300 * 86400;

    EXPECT_EQ(accept(now - 100, {}, {}, {stolen}), "accepted");
    // The thief's: thrown forward, naming a key of the thief's own.
    EXPECT_EQ(accept(thrown, {thiefPublic}, {}, {stolen}), "accepted");
    EXPECT_EQ(accept(thrown, {thiefPublic}, {}, {stolen, thiefKey}), "accepted");
    EXPECT_NE(accept(now, {newPublic}, {}, {stolen}).find("older"), std::string::npos);
    EXPECT_NE(accept(now + 1, {newPublic}, {}, {stolen, newKey}).find("older"), std::string::npos);
    EXPECT_EQ(accept(now + 2, {newPublic}, {stolenPublic}, {newKey}), "accepted");

    const KeyRecord record = LoadKeyRecord(dir_ / kTrustedKeysFileName);
    EXPECT_EQ(record.successors, std::set<std::string>{newPublic});  // the thief's own key went with the stolen one
    EXPECT_EQ(record.revoked, std::set<std::string>{stolenPublic});
    EXPECT_NE(accept(thrown + 2, {}, {}, {thiefKey}).find("not signed with this launcher's key"), std::string::npos);
    EXPECT_EQ(LoadReleaseSequences(trust_.sequenceFile),
              (ReleaseSequences{{kServer + " key:" + newPublic, now + 2}, {"key:" + newPublic, now + 2}}));
    EXPECT_NE(accept(thrown + 1, {}, {}, {stolen}).find("not signed with this launcher's key"), std::string::npos);
    EXPECT_NE(accept(now + 1, {newPublic}, {stolenPublic}, {newKey}).find("older"), std::string::npos);
}

// A studio moves to a new key without a reinstall: a release signed with the
// old key names the new one, releases signed with both serve every launcher
// meanwhile, and a release signed with the new one revokes the old.
TEST_F(ReleaseTrustTest, KeysRotateThroughSuccessorsAndRevocations) {
    if (std::string(LAUNCHER_DEV_SIGNING_KEY).empty()) GTEST_SKIP() << "built with a release key";
    const fs::path oldKey = LAUNCHER_DEV_SIGNING_KEY;
    const fs::path newKey = MakeOtherKey(dir_ / "new.pem");
    const std::string newPublic = PublicKeyOfPrivateKey(newKey), oldPublic = PublicKeyOfPrivateKey(oldKey);
    auto text = [&](std::uint64_t sequence, std::vector<std::string> successors, std::vector<std::string> revoked) {
        ReleaseManifest manifest = ParseReleaseManifest(Text(sequence));
        manifest.successorKeys = std::move(successors);
        manifest.revokedKeys = std::move(revoked);
        return FormatReleaseManifest(manifest);
    };
    auto accept = [&](const std::string& release, const std::vector<fs::path>& keys) {
        std::string signatures;
        for (const fs::path& key : keys) signatures += SignBytes(release, key);
        return AcceptRelease(kServer, release, signatures, trust_);
    };

    EXPECT_THROW(accept(text(10, {}, {}), {newKey}), ReleaseRefused);  // not yet
    EXPECT_NO_THROW(accept(text(11, {newPublic}, {}), {oldKey}));
    EXPECT_NO_THROW(accept(text(12, {newPublic}, {}), {newKey, oldKey}));  // either signature serves
    EXPECT_NO_THROW(accept(text(13, {newPublic}, {}), {newKey}));
    // A release cannot vouch for its own revocation.
    EXPECT_THROW(accept(text(14, {}, {newPublic}), {newKey}), ReleaseRefused);
    EXPECT_NO_THROW(accept(text(15, {}, {oldPublic}), {newKey}));
    try {
        accept(text(16, {}, {}), {oldKey});
        ADD_FAILURE() << "a release signed only by the revoked key was accepted";
    } catch (const ReleaseRefused& refused) {
        EXPECT_NE(std::string(refused.what()).find("is not signed with this launcher's key"), std::string::npos);
    }
    const KeyRecord record = LoadKeyRecord(dir_ / kTrustedKeysFileName);
    EXPECT_EQ(record.successors, std::set<std::string>{newPublic});
    EXPECT_EQ(record.revoked, std::set<std::string>{oldPublic});

    // Signatures are whole 64-byte pieces, or none counts.
    const std::string release = text(17, {}, {});
    EXPECT_THROW(AcceptRelease(kServer, release, SignBytes(release, newKey) + "x", trust_), ReleaseRefused);
}

TEST(TrustedKeysTest, DamagedLinesAreSkipped) {
    TempDir dir;
    const std::string key = "MCowBQYDK2VwAyEAt5XnPh50tNbBof8yGqQZUk346wPgXfQ4r9Jh3X8N6cI=";
    WriteFile(dir / "k.txt", "successor " + key + "\nsuccessor\nrevoked not*base64*at*all\ntrusted " + key +
                                 "\nrevoked " + key.substr(0, 10) + "\n");
    EXPECT_EQ(LoadKeyRecord(dir / "k.txt"), (KeyRecord{{key}, {}, {}}));
    // A voucher needs two keys, and speaks only of a key that is a successor.
    const std::string other = "MCowBQYDK2VwAyEAGb9ECWmEzf6FQbrBZ9w7lshQhqowtrbLDFw4rXAxZuE=";
    WriteFile(dir / "v.txt", "successor " + key + "\nvoucher " + key + "\nvoucher " + key + " not*a*key\nvoucher " +
                                 other + " " + key + "\nvoucher " + key + " " + other + "\n");
    EXPECT_EQ(LoadKeyRecord(dir / "v.txt"), (KeyRecord{{key}, {}, {{key, {other}}}}));
    EXPECT_EQ(ActiveKeys({"A", key}, KeyRecord{{key}, {"A"}, {}}), (std::vector<std::string>{key}));
    EXPECT_TRUE(LoadKeyRecord(dir / "missing.txt").successors.empty());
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
