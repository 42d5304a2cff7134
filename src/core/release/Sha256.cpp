/*
 * Computes SHA-256 digests through OpenSSL, of memory in one piece or of a file block by block,
 * and writes them as lower-case hexadecimal. Both ways feed one hasher object, which remembers a
 * failed step and reports it only when the digest is asked for. The in-memory function turns such
 * a failure into an empty string, the file function into nullopt.
 */
#include "core/release/Sha256.h"

#include <memory>
#include <vector>

#include <openssl/evp.h>

#include "core/trace/CallTrace.h"
#include "platform/File.h"

namespace launcher {
namespace {

constexpr std::size_t kReadBlock = 1 << 20;

struct MdContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using MdContextPtr = std::unique_ptr<EVP_MD_CTX, MdContextFree>;

class Sha256Hasher {
public:
    Sha256Hasher() : context_(EVP_MD_CTX_new()) {
        ok_ = context_ && EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) == 1;
    }
    void Add(const void* data, std::size_t size) { ok_ = ok_ && EVP_DigestUpdate(context_.get(), data, size) == 1; }
    // Ends the digest, so it is called once, after the last Add.
    std::optional<std::string> Finish() {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        if (!ok_ || EVP_DigestFinal_ex(context_.get(), digest, &length) != 1) return std::nullopt;
        static const char kDigits[] = "0123456789abcdef";
        std::string text;
        for (unsigned int i = 0; i < length; ++i) {
            // High half first: the byte 0x3f becomes "3f".
            text += kDigits[digest[i] >> 4];
            text += kDigits[digest[i] & 0x0F];
        }
        return text;
    }

private:
    MdContextPtr context_;
    bool ok_ = false;
};

}  // namespace

std::string Sha256Hex(std::string_view data) {
    TRACE_FUNCTION();
    Sha256Hasher hasher;
    hasher.Add(data.data(), data.size());
    return hasher.Finish().value_or(std::string());
}

std::optional<std::string> FileSha256Hex(const std::filesystem::path& path, const Sha256Progress& progress) {
    TRACE_FUNCTION();
    platform::File file = platform::File::OpenForReading(path);
    if (!file.IsOpen()) return std::nullopt;
    Sha256Hasher hasher;
    std::vector<char> block(kReadBlock);
    for (std::uint64_t offset = 0;;) {
        std::optional<std::size_t> read = file.ReadSomeAt(offset, block.data(), block.size());
        if (!read) return std::nullopt;
        if (*read == 0) break;
        // Only the bytes actually read are hashed and the offset moves by that count, so a short
        // read loses nothing.
        hasher.Add(block.data(), *read);
        offset += *read;
        bool stop = false;
        if (progress) progress(static_cast<std::uint32_t>(*read), stop);
        // A stop set on the last block discards the digest too.
        if (stop) return std::nullopt;
    }
    return hasher.Finish();
}

bool IsSha256Hex(std::string_view text) {
    return text.size() == 64 && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

}  // namespace launcher
