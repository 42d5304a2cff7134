#pragma once
// The fixed-size records of the ZIP format, decoded from little-endian bytes.
// Decoding checks only the signature; what the fields mean is the reader's job.

#include <cstddef>
#include <cstdint>
#include <optional>

namespace launcher {

class ArchiveFile;

namespace zip_records {

constexpr std::uint32_t kEndRecordSignature = 0x06054b50;
constexpr std::uint32_t kCentralHeaderSignature = 0x02014b50;
constexpr std::uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr std::size_t kEndRecordSize = 22;
constexpr std::size_t kCentralHeaderSize = 46;
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::size_t kMaxCommentLength = 0xFFFF;

constexpr std::uint16_t kMethodStored = 0;
constexpr std::uint16_t kMethodDeflated = 8;
constexpr std::uint16_t kFlagEncrypted = 1u << 0;
constexpr std::uint16_t kFlagDataDescriptor = 1u << 3;
constexpr std::uint16_t kFlagUtf8Name = 1u << 11;
constexpr std::uint16_t kExtendedTimestampTag = 0x5455;  // "UT"

struct EndRecord {
    std::uint64_t position = 0;  // where the record itself lies in the file
    std::uint16_t diskNumber = 0;
    std::uint16_t centralDirectoryDisk = 0;
    std::uint16_t entriesOnDisk = 0;
    std::uint16_t totalEntries = 0;
    std::uint32_t centralDirectorySize = 0;
    std::uint32_t centralDirectoryOffset = 0;
};

struct CentralHeader {
    std::uint16_t versionMadeBy = 0;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint16_t dosTime = 0;
    std::uint16_t dosDate = 0;
    std::uint32_t crc32 = 0;
    std::uint32_t packedSize = 0;
    std::uint32_t unpackedSize = 0;
    std::uint16_t nameLength = 0;
    std::uint16_t extraLength = 0;
    std::uint16_t commentLength = 0;
    std::uint32_t externalAttributes = 0;
    std::uint32_t localHeaderOffset = 0;

    std::uint64_t RecordSize() const {
        return kCentralHeaderSize + std::uint64_t{nameLength} + extraLength + commentLength;
    }
};

struct LocalHeader {
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    // Meaningful only when the flags announce no data descriptor.
    std::uint32_t crc32 = 0;
    std::uint32_t packedSize = 0;
    std::uint32_t unpackedSize = 0;
    std::uint16_t nameLength = 0;
    std::uint16_t extraLength = 0;

    std::uint64_t RecordSize() const { return kLocalHeaderSize + std::uint64_t{nameLength} + extraLength; }
};

std::uint16_t ReadU16(const std::uint8_t* bytes);
std::uint32_t ReadU32(const std::uint8_t* bytes);

// The last end record of the file whose comment fits in the file, searched in
// the last 64 KiB + 22 bytes as the format allows; none when there is none.
std::optional<EndRecord> FindEndRecord(const ArchiveFile& file);

// `bytes` must hold kCentralHeaderSize / kLocalHeaderSize bytes.
std::optional<CentralHeader> DecodeCentralHeader(const std::uint8_t* bytes);
std::optional<LocalHeader> DecodeLocalHeader(const std::uint8_t* bytes);

}  // namespace zip_records
}  // namespace launcher
