/*
 * Locates the end record by scanning the file's tail backwards, and unpacks central and local
 * headers from buffers the caller has already filled. The field reads go through ReadU16 and
 * ReadU32, which check no bounds, so the buffer size must be settled before decoding. An empty
 * optional covers a short file, a failed read and a wrong signature alike.
 */
#include "core/patch/archive/ZipRecords.h"

#include <algorithm>
#include <vector>

#include "core/patch/archive/ArchiveFile.h"
#include "core/trace/CallTrace.h"

namespace launcher::zip_records {

std::uint16_t ReadU16(const std::uint8_t* bytes) {
    TRACE_FUNCTION();
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

std::uint32_t ReadU32(const std::uint8_t* bytes) {
    TRACE_FUNCTION();
    // Each byte is widened before its shift: as a plain int, a top byte of 0x80 or more shifted by
    // 24 would reach the sign bit.
    return std::uint32_t{bytes[0]} | (std::uint32_t{bytes[1]} << 8) | (std::uint32_t{bytes[2]} << 16) |
           (std::uint32_t{bytes[3]} << 24);
}

std::optional<EndRecord> FindEndRecord(const ArchiveFile& file) {
    TRACE_FUNCTION();
    if (file.size() < kEndRecordSize) return std::nullopt;
    std::uint64_t tailLength = std::min<std::uint64_t>(file.size(), kEndRecordSize + kMaxCommentLength);
    std::uint64_t tailStart = file.size() - tailLength;
    std::vector<std::uint8_t> tail(static_cast<std::size_t>(tailLength));
    if (!file.ReadAt(tailStart, tail.data(), tail.size())) return std::nullopt;

    // The decrement sits in the condition, so the unsigned index ends at 0 without wrapping. A
    // 22-byte tail starts at 1 and runs the body once, with 0.
    for (std::size_t at = tail.size() - kEndRecordSize + 1; at-- > 0;) {
        const std::uint8_t* p = tail.data() + at;
        if (ReadU32(p) != kEndRecordSignature) continue;
        std::uint16_t commentLength = ReadU16(p + 20);
        // The signature can also turn up inside a comment or other data, so a candidate whose
        // comment would overrun the file is passed over. A shorter comment is accepted, which
        // tolerates bytes after the record.
        if (commentLength > tail.size() - at - kEndRecordSize) continue;
        EndRecord record;
        record.position = tailStart + at;
        record.diskNumber = ReadU16(p + 4);
        record.centralDirectoryDisk = ReadU16(p + 6);
        record.entriesOnDisk = ReadU16(p + 8);
        record.totalEntries = ReadU16(p + 10);
        record.centralDirectorySize = ReadU32(p + 12);
        record.centralDirectoryOffset = ReadU32(p + 16);
        return record;
    }
    return std::nullopt;
}

std::optional<CentralHeader> DecodeCentralHeader(const std::uint8_t* p) {
    TRACE_FUNCTION();
    if (ReadU32(p) != kCentralHeaderSignature) return std::nullopt;
    CentralHeader header;
    header.versionMadeBy = ReadU16(p + 4);
    header.flags = ReadU16(p + 8);
    header.method = ReadU16(p + 10);
    header.dosTime = ReadU16(p + 12);
    header.dosDate = ReadU16(p + 14);
    header.crc32 = ReadU32(p + 16);
    header.packedSize = ReadU32(p + 20);
    header.unpackedSize = ReadU32(p + 24);
    header.nameLength = ReadU16(p + 28);
    header.extraLength = ReadU16(p + 30);
    header.commentLength = ReadU16(p + 32);
    header.externalAttributes = ReadU32(p + 38);
    header.localHeaderOffset = ReadU32(p + 42);
    return header;
}

std::optional<LocalHeader> DecodeLocalHeader(const std::uint8_t* p) {
    TRACE_FUNCTION();
    if (ReadU32(p) != kLocalHeaderSignature) return std::nullopt;
    LocalHeader header;
    header.flags = ReadU16(p + 6);
    header.method = ReadU16(p + 8);
    header.crc32 = ReadU32(p + 14);
    header.packedSize = ReadU32(p + 18);
    header.unpackedSize = ReadU32(p + 22);
    header.nameLength = ReadU16(p + 26);
    header.extraLength = ReadU16(p + 28);
    return header;
}

}  // namespace launcher::zip_records
