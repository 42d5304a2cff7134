/*
 * Computes a file's CRC-32 by reading it front to back in bounded pieces, carrying the running
 * value along.
 */
#include "core/patch/archive/FileCrc32.h"

#include <zlib.h>

#include <vector>

#include "core/trace/CallTrace.h"

namespace launcher {
namespace {

constexpr std::size_t kReadPiece = 256 * 1024;

}  // namespace

std::optional<std::uint32_t> FileCrc32(const platform::File& file) {
    TRACE_FUNCTION();
    std::vector<unsigned char> buffer(kReadPiece);
    // For a null buffer zlib returns the starting value, so an empty file yields 0.
    uLong crc = crc32(0L, Z_NULL, 0);
    for (std::uint64_t offset = 0;;) {
        std::optional<std::size_t> got = file.ReadSomeAt(offset, buffer.data(), buffer.size());
        if (!got) return std::nullopt;
        // A short read is not the end; only a count of 0 is.
        if (*got == 0) return static_cast<std::uint32_t>(crc);
        crc = crc32(crc, buffer.data(), static_cast<uInt>(*got));
        offset += *got;
    }
}

}  // namespace launcher
