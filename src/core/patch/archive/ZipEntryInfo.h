#pragma once
// What the ZIP reader tells about one entry, and the result codes of its
// operations. The codes are part of the error dialogs' vocabulary, so their
// values never change.

#include <cstdint>
#include <string>

namespace launcher {

enum ZipResult : std::uint32_t {
    kZipOk = 0,
    kZipCannotOpen = 0x200,      // the archive or the file to write cannot be opened or created
    kZipReadWriteError = 0x400,  // read or inflate error while extracting, or a write error
    kZipDamagedEntry = 0x700,    // local header disagrees with the central one, or unknown method
    kZipBadHeader = 0x800,       // an entry's header or extra field cannot be read
    kZipSizeMismatch = 0x900,    // the data is longer or shorter than the entry's declared size
    kZipCrcMismatch = 0xA00,     // the data does not match the entry's CRC-32
    kZipStopped = 0x1000,        // the progress callback asked to stop
    kZipBadIndex = 0x10000,      // no open archive, or an index outside the central directory
    kZipNotArchive = 0x80000,    // close() on a reader that is no longer an open archive
};

// Windows file attribute bits, the form the entries' attributes are kept in.
constexpr std::uint32_t kFileAttributeReadOnly = 0x01;
constexpr std::uint32_t kFileAttributeHidden = 0x02;
constexpr std::uint32_t kFileAttributeSystem = 0x04;
constexpr std::uint32_t kFileAttributeFolder = 0x10;
constexpr std::uint32_t kFileAttributeArchive = 0x20;
constexpr std::uint32_t kFileAttributeNormal = 0x80;

struct ZipEntryInfo {
    std::int32_t index = 0;  // position in the central directory; the count for entryAt(-1)
    std::string name;        // UTF-8
    std::uint32_t attributes = 0;
    // Windows file times: 100 ns units since 1601-01-01 UTC; 0 when the
    // archive gives no valid time.
    std::uint64_t lastAccessTime = 0;
    std::uint64_t creationTime = 0;
    std::uint64_t lastWriteTime = 0;
    std::int32_t packedSize = 0;
    std::int32_t unpackedSize = 0;  // entries of 2 GiB or more read as negative
    std::uint32_t crc32 = 0;        // of the unpacked data, as the central directory declares it

    bool IsFolder() const { return (attributes & kFileAttributeFolder) != 0; }
};

}  // namespace launcher
