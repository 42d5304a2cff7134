#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include "core/release/SignatureVerifier.h"
#include "platform/Processes.h"
#include "support/TempDir.h"

namespace launcher {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;

struct KeyPair {
    fs::path privatePem;
    std::string publicBase64;
};

// Writes the private key as PEM and returns the public key as the launcher
// takes it: base64 of the DER SubjectPublicKeyInfo.
KeyPair SaveKeyPair(EVP_PKEY* key, const fs::path& pem) {
    std::unique_ptr<FILE, int (*)(FILE*)> out(std::fopen(pem.c_str(), "wb"), &std::fclose);
    if (!out || PEM_write_PrivateKey(out.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1) {
        throw std::runtime_error("cannot write " + pem.string());
    }
    out.reset();
    fs::permissions(pem, fs::perms::owner_read | fs::perms::owner_write);
    unsigned char* der = nullptr;
    const int derSize = i2d_PUBKEY(key, &der);
    if (derSize <= 0) throw std::runtime_error("cannot encode the public key");
    std::string base64(4 * ((derSize + 2) / 3) + 1, '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(base64.data()), der, derSize);
    OPENSSL_free(der);
    base64.resize(static_cast<std::size_t>(written));
    return {pem, base64};
}

KeyPair MakeKeyPair(const char* type, const fs::path& pem) {
    PkeyPtr key(std::string(type) == "EC" ? EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256")
                                          : EVP_PKEY_Q_keygen(nullptr, nullptr, type));
    if (!key) throw std::runtime_error("key generation failed");
    return SaveKeyPair(key.get(), pem);
}

class SignatureVerifierTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string data(300000, '\0');
        for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 7919) >> 3);
        WriteFile(file_, data);
    }

    TempDir dir_;
    const fs::path file_ = dir_ / "Update.exe";
    const KeyPair key_ = MakeKeyPair("ED25519", dir_ / "key.pem");
};

TEST_F(SignatureVerifierTest, GoodSignatureVerifiesAndEveryAlterationFails) {
    const std::string signature = SignFile(file_, key_.privatePem);
    ASSERT_EQ(signature.size(), 64u);
    ASSERT_TRUE(VerifyFileSignature(file_, signature, key_.publicBase64));

    const std::string data = ReadFile(file_);
    std::string flipped = data;
    flipped[data.size() / 2] ^= 0x01;
    WriteFile(dir_ / "flipped.exe", flipped);
    WriteFile(dir_ / "truncated.exe", data.substr(0, data.size() - 1));
    std::string badSignature = signature;
    badSignature[10] ^= 0x40;
    const std::string otherKey = MakeKeyPair("ED25519", dir_ / "other.pem").publicBase64;
    const std::string ecKey = MakeKeyPair("EC", dir_ / "ec.pem").publicBase64;

    struct Case {
        const char* what;
        fs::path file;
        std::string signature;
        std::string key;
    } cases[] = {
        {"byte flipped in the file", dir_ / "flipped.exe", signature, key_.publicBase64},
        {"file cut short", dir_ / "truncated.exe", signature, key_.publicBase64},
        {"missing file", dir_ / "missing.exe", signature, key_.publicBase64},
        {"byte flipped in the signature", file_, badSignature, key_.publicBase64},
        {"empty signature", file_, "", key_.publicBase64},
        {"garbage signature", file_, std::string(64, 'x'), key_.publicBase64},
        {"signature with a byte more", file_, signature + '\0', key_.publicBase64},
        {"another Ed25519 key", file_, signature, otherKey},
        {"key of another type", file_, signature, ecKey},
        {"key cut short", file_, signature, key_.publicBase64.substr(0, 40)},
        {"key that is not base64", file_, signature, "not a key!"},
        {"empty key", file_, signature, ""},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(VerifyFileSignature(c.file, c.signature, c.key)) << c.what;
    }
}

TEST_F(SignatureVerifierTest, SignatureMadeWithTheOpensslToolVerifies) {
    const fs::path signaturePath = dir_ / "Update.exe.sig";
    std::optional<int> exitCode =
        platform::RunProgram(OPENSSL_PROGRAM,
                             {"pkeyutl", "-sign", "-rawin", "-inkey", key_.privatePem.string(), "-in", file_.string(),
                              "-out", signaturePath.string()},
                             dir_.path());
    ASSERT_EQ(exitCode, 0);
    const std::string toolSignature = ReadFile(signaturePath);
    EXPECT_TRUE(VerifyFileSignature(file_, toolSignature, key_.publicBase64));
    // Ed25519 is deterministic: our signer makes the very same bytes.
    EXPECT_EQ(SignFile(file_, key_.privatePem), toolSignature);
}

TEST_F(SignatureVerifierTest, FilesAboveTheCapAreRefusedUnread) {
    const fs::path huge = dir_ / "huge.exe";
    WriteFile(huge, "");
    fs::resize_file(huge, kMaxSignedFileSize + 1);  // sparse: costs no disk
    EXPECT_FALSE(VerifyFileSignature(huge, std::string(64, 'x'), key_.publicBase64));
    EXPECT_THROW(SignFile(huge, key_.privatePem), std::runtime_error);
}

TEST_F(SignatureVerifierTest, SigningReportsUnusableKeysAndFiles) {
    const KeyPair ecKey = MakeKeyPair("EC", dir_ / "ec.pem");
    WriteFile(dir_ / "garbage.pem", "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n");
    EXPECT_THROW(SignFile(file_, dir_ / "missing.pem"), std::runtime_error);
    EXPECT_THROW(SignFile(file_, ecKey.privatePem), std::runtime_error);
    EXPECT_THROW(SignFile(file_, dir_ / "garbage.pem"), std::runtime_error);
    EXPECT_THROW(SignFile(dir_ / "missing.exe", key_.privatePem), std::runtime_error);
}

TEST_F(SignatureVerifierTest, BuiltInKeyMatchesTheBuildsSigningKey) {
    ASSERT_FALSE(BuiltInUpdatePublicKey().empty());
    const fs::path devKey = LAUNCHER_DEV_SIGNING_KEY;
    if (devKey.empty()) GTEST_SKIP() << "built with a release key; its private half is not here";
    EXPECT_TRUE(VerifyFileSignature(file_, SignFile(file_, devKey), BuiltInUpdatePublicKey()));
    EXPECT_FALSE(VerifyFileSignature(file_, SignFile(file_, key_.privatePem), BuiltInUpdatePublicKey()));
}

}  // namespace
}  // namespace launcher
