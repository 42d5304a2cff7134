/*
 * Signs and verifies bytes or whole files with Ed25519 through OpenSSL, and converts keys between
 * base64 DER, PEM and OpenSSL's own objects. Verification decodes the public key afresh on each
 * call and answers false for whatever goes wrong, while signing throws. Files are read into memory
 * whole and then take the same path as bytes. SigningKeys sits on top: it tries a list of keys
 * against a run of signatures laid end to end and returns the keys that match.
 */
#include "core/release/SignatureVerifier.h"

#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <system_error>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include "core/trace/CallTrace.h"
#include "platform/FileSystem.h"

namespace launcher {
namespace fs = std::filesystem;
namespace {

constexpr std::size_t kEd25519SignatureSize = 64;

struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
struct EncodeContextFree {
    void operator()(EVP_ENCODE_CTX* context) const { EVP_ENCODE_CTX_free(context); }
};
struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
// For buffers that OpenSSL allocated itself; they must go back through its own allocator, not
// delete.
struct OpensslBytesFree {
    void operator()(unsigned char* bytes) const { OPENSSL_free(bytes); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;
using MdContextPtr = std::unique_ptr<EVP_MD_CTX, MdContextFree>;
using EncodeContextPtr = std::unique_ptr<EVP_ENCODE_CTX, EncodeContextFree>;
using BioPtr = std::unique_ptr<BIO, BioFree>;

// Failures leave entries in OpenSSL's per-thread error queue; they must not
// surface later in an unrelated TLS call of the same thread.
class ErrorQueueCleaner {
public:
    ErrorQueueCleaner() = default;
    ~ErrorQueueCleaner() { ERR_clear_error(); }
    ErrorQueueCleaner(const ErrorQueueCleaner&) = delete;
    ErrorQueueCleaner& operator=(const ErrorQueueCleaner&) = delete;
};

// Uses the streaming decoder because its byte counts leave out the padding, so the result has the
// exact length of the data. Returns nullopt for malformed text.
std::optional<std::string> DecodeBase64(const std::string& text) {
    TRACE_FUNCTION();
    EncodeContextPtr context(EVP_ENCODE_CTX_new());
    if (!context || text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return std::nullopt;
    // Room for the decoded bytes, rounded up: the 60 characters of an Ed25519 public key get 60 /
    // 4 * 3 + 3 = 48 bytes, of which 44 are used.
    std::string out(text.size() / 4 * 3 + 3, '\0');
    int written = 0;
    int finalWritten = 0;
    EVP_DecodeInit(context.get());
    auto* output = reinterpret_cast<unsigned char*>(out.data());
    // Only a negative result is an error here; 0 merely says that the end of the data was seen.
    if (EVP_DecodeUpdate(context.get(), output, &written, reinterpret_cast<const unsigned char*>(text.data()),
                         static_cast<int>(text.size())) < 0 ||
        EVP_DecodeFinal(context.get(), output + written, &finalWritten) != 1) {
        return std::nullopt;
    }
    out.resize(static_cast<std::size_t>(written + finalWritten));
    return out;
}

bool IsEd25519(const EVP_PKEY* key) { return EVP_PKEY_get_base_id(key) == EVP_PKEY_ED25519; }

// Returns null unless the text decodes to exactly one DER public key of the Ed25519 type. The type
// check matters because the DER form can carry other algorithms, such as RSA.
PkeyPtr PublicKeyFromBase64(const std::string& publicKeyBase64) {
    TRACE_FUNCTION();
    std::optional<std::string> der = DecodeBase64(publicKeyBase64);
    if (!der || der->empty()) return nullptr;
    // d2i_PUBKEY moves this pointer past what it consumed, which is what the check for trailing
    // bytes compares.
    const auto* cursor = reinterpret_cast<const unsigned char*>(der->data());
    PkeyPtr key(d2i_PUBKEY(nullptr, &cursor, static_cast<long>(der->size())));
    // Trailing bytes mean the text was not one key.
    if (!key || cursor != reinterpret_cast<const unsigned char*>(der->data()) + der->size() || !IsEd25519(key.get())) {
        return nullptr;
    }
    return key;
}

// Reads the whole file, since Ed25519 is verified and signed here in one call over the full
// message. The size is checked before memory is reserved for it. An empty file gives an empty
// string, not nullopt.
std::optional<std::string> ReadSignedFile(const fs::path& path) {
    TRACE_FUNCTION();
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec || size > kMaxSignedFileSize) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string data(static_cast<std::size_t>(size), '\0');
    in.read(data.data(), static_cast<std::streamsize>(data.size()));
    // The file must still have the size we saw: no bytes short, none beyond.
    if (static_cast<std::size_t>(in.gcount()) != data.size() || in.peek() != std::ifstream::traits_type::eof()) {
        return std::nullopt;
    }
    return data;
}

// Unlike PublicKeyFromBase64 this throws and never returns null, so its callers use the key
// without a check. No passphrase callback is given, so OpenSSL falls back to asking on the
// terminal for an encrypted key.
PkeyPtr PrivateKeyFromPem(const fs::path& privateKeyPem) {
    TRACE_FUNCTION();
    BioPtr keyFile(BIO_new_file(platform::Utf8Of(privateKeyPem).c_str(), "rb"));
    if (!keyFile) throw std::runtime_error("cannot open the private key " + privateKeyPem.string());
    PkeyPtr key(PEM_read_bio_PrivateKey(keyFile.get(), nullptr, nullptr, nullptr));
    if (!key || !IsEd25519(key.get())) {
        throw std::runtime_error(privateKeyPem.string() + " holds no Ed25519 private key");
    }
    return key;
}

}  // namespace

// Keeps the order of the list and any repeats, but drops blank pieces: " A, ,B" gives "A" and "B".
std::vector<std::string> SplitPublicKeys(const std::string& list) {
    std::vector<std::string> keys;
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t end = list.find(',', start);
        if (end == std::string::npos) end = list.size();
        std::string key = list.substr(start, end - start);
        key.erase(0, key.find_first_not_of(" \t\r\n"));
        // For an all-blank piece the line above has emptied the string; the search then gives
        // npos, npos + 1 wraps to 0, and erasing from 0 is harmless.
        key.erase(key.find_last_not_of(" \t\r\n") + 1);
        if (!key.empty()) keys.push_back(std::move(key));
        start = end + 1;
    }
    return keys;
}

// The result follows the order of `keys`, not of the signatures. Each key is tried against each
// signature until one fits, so two signatures and three keys cost up to six verifications. A
// length that is no whole number of signatures yields no signers at all. kSignatureBytes must
// equal kEd25519SignatureSize, or VerifySignature would turn away every piece.
std::vector<std::string> SigningKeys(std::string_view message, std::string_view signatures,
                                     const std::vector<std::string>& keys) {
    std::vector<std::string> signers;
    if (signatures.empty() || signatures.size() % kSignatureBytes != 0) return signers;
    for (const std::string& key : keys) {
        for (std::size_t at = 0; at < signatures.size(); at += kSignatureBytes) {
            if (VerifySignature(message, signatures.substr(at, kSignatureBytes), key)) {
                signers.push_back(key);
                // One match is enough; going on could list the same key twice.
                break;
            }
        }
    }
    return signers;
}

// Fixed when this file is compiled. The text may hold several keys separated by commas, so it goes
// through SplitPublicKeys before VerifySignature, which takes a single key.
std::string BuiltInUpdatePublicKey() {
    TRACE_FUNCTION();
#ifdef LAUNCHER_UPDATE_PUBLIC_KEY_B64
    return LAUNCHER_UPDATE_PUBLIC_KEY_B64;
#else
    return {};
#endif
}

bool VerifySignature(std::string_view message, std::string_view signatureBytes, const std::string& publicKeyBase64) {
    TRACE_FUNCTION();
    // Declared first and so destroyed last: the queue is cleared after the key and context are
    // freed, on every return.
    ErrorQueueCleaner cleaner;
    if (signatureBytes.size() != kEd25519SignatureSize) return false;
    PkeyPtr key = PublicKeyFromBase64(publicKeyBase64);
    if (!key) return false;
    MdContextPtr context(EVP_MD_CTX_new());
    // No digest: Ed25519 hashes the message itself.
    return context && EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
           EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signatureBytes.data()),
                            signatureBytes.size(), reinterpret_cast<const unsigned char*>(message.data()),
                            message.size()) == 1;
}

bool VerifyFileSignature(const fs::path& file, const std::string& signatureBytes, const std::string& publicKeyBase64) {
    TRACE_FUNCTION();
    // VerifySignature checks this again; doing it here spares reading a large file for a signature
    // that cannot fit.
    if (signatureBytes.size() != kEd25519SignatureSize) return false;
    std::optional<std::string> data = ReadSignedFile(file);
    return data && VerifySignature(*data, signatureBytes, publicKeyBase64);
}

// Returns the raw 64 bytes that VerifySignature takes, and throws when the key cannot be loaded or
// signing fails.
std::string SignBytes(std::string_view message, const fs::path& privateKeyPem) {
    TRACE_FUNCTION();
    ErrorQueueCleaner cleaner;
    PkeyPtr key = PrivateKeyFromPem(privateKeyPem);
    MdContextPtr context(EVP_MD_CTX_new());
    std::string signature(kEd25519SignatureSize, '\0');
    // Goes in as the room available and comes back as the bytes written.
    std::size_t length = signature.size();
    if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1) {
        throw std::runtime_error("signing failed");
    }
    signature.resize(length);
    return signature;
}

// The result is in the form PublicKeyFromBase64 reads, so it can be passed to VerifySignature as
// it is.
std::string PublicKeyOfPrivateKey(const fs::path& privateKeyPem) {
    TRACE_FUNCTION();
    ErrorQueueCleaner cleaner;
    PkeyPtr key = PrivateKeyFromPem(privateKeyPem);
    // Null makes i2d_PUBKEY allocate the buffer itself; `owned` then frees it.
    unsigned char* der = nullptr;
    const int derSize = i2d_PUBKEY(key.get(), &der);
    if (derSize <= 0) throw std::runtime_error("cannot encode the public half of " + privateKeyPem.string());
    std::unique_ptr<unsigned char, OpensslBytesFree> owned(der);
    // Four characters for each started group of three bytes, plus the null that EVP_EncodeBlock
    // appends: 44 bytes need 4 * 15 + 1 = 61, and the resize below cuts the string to 60.
    std::string base64(4 * ((static_cast<std::size_t>(derSize) + 2) / 3) + 1, '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(base64.data()), der, derSize);
    base64.resize(static_cast<std::size_t>(written));
    return base64;
}

// Shares its reader, and so its size limit, with VerifyFileSignature: a file too large to be
// verified is not signed either.
std::string SignFile(const fs::path& file, const fs::path& privateKeyPem) {
    TRACE_FUNCTION();
    std::optional<std::string> data = ReadSignedFile(file);
    if (!data) throw std::runtime_error("cannot read " + file.string() + " (missing, or larger than 1 GiB)");
    return SignBytes(*data, privateKeyPem);
}

}  // namespace launcher
