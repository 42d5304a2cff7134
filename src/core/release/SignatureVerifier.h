#pragma once
// Detached Ed25519 signatures: the release manifest is trusted only when its
// signature verifies against the update public key built into the launcher.
//
// The signature covers the file's bytes themselves (pure Ed25519, no pre-hash),
// so operators can sign with the stock tool as well:
//   openssl pkeyutl -sign -rawin -inkey release-key.pem -in release.xml -out release.xml.sig
// and the 64-byte raw output is the signature. Pure Ed25519 needs the whole
// message at once, so signed files are read into memory and capped at
// kMaxSignedFileSize.
//
// Public keys are given as base64 of their DER SubjectPublicKeyInfo:
//   openssl pkey -in release-key.pem -pubout -outform DER | openssl base64 -A

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace launcher {

inline constexpr std::uint64_t kMaxSignedFileSize = std::uint64_t{1} << 30;  // 1 GiB

// The launcher's built-in update public keys (base64 DER, separated by
// commas), from the build setting LAUNCHER_UPDATE_PUBLIC_KEY. Empty when the
// build gave none, and then every verification fails.
std::string BuiltInUpdatePublicKey();

// The keys of such a list, blanks around them dropped.
std::vector<std::string> SplitPublicKeys(const std::string& list);

inline constexpr std::size_t kSignatureBytes = 64;

// A release's signature file holds one signature per key it was signed
// with, back to back, so that launchers trusting either key of a rotation
// accept it. The keys among `keys` that signed `message`; empty when the
// file is no whole number of signatures or none verifies.
std::vector<std::string> SigningKeys(std::string_view message, std::string_view signatures,
                                     const std::vector<std::string>& keys);

// True only when `signatureBytes` (64 raw bytes) is a valid Ed25519 signature
// of `message` under the key. A malformed or non-Ed25519 key and a malformed
// signature give false.
bool VerifySignature(std::string_view message, std::string_view signatureBytes, const std::string& publicKeyBase64);

// The same for the whole file. A missing, unreadable or oversized file, a
// malformed or non-Ed25519 key and a malformed signature all give false.
bool VerifyFileSignature(const std::filesystem::path& file, const std::string& signatureBytes,
                         const std::string& publicKeyBase64);

// Signs `message` with the Ed25519 private key in a PEM file. Throws
// std::runtime_error with the reason when the key cannot be used.
std::string SignBytes(std::string_view message, const std::filesystem::path& privateKeyPem);

// The public half of the Ed25519 private key in a PEM file, as base64 DER (the
// form BuiltInUpdatePublicKey takes), so that a signer can check what it is
// about to sign again. Throws std::runtime_error when the key cannot be used.
std::string PublicKeyOfPrivateKey(const std::filesystem::path& privateKeyPem);

// Signs the whole file with the Ed25519 private key in a PEM file (for tools
// and tests); the same bytes as the openssl command above. Throws
// std::runtime_error with the reason when the key or the file cannot be used.
std::string SignFile(const std::filesystem::path& file, const std::filesystem::path& privateKeyPem);

}  // namespace launcher
