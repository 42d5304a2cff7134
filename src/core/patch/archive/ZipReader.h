#pragma once
// Our own reader of ZIP archives (stored and deflated entries). It lists the
// entries by index and extracts one entry at a time into a file, reporting
// every 16 KiB piece to a progress callback that can stop it.
//
// Hostile archives are expected: every offset and length is checked against
// the file before it is used, and failures come back as ZipResult codes. No
// operation throws on its own; an exception thrown by the caller's callback
// passes through (the output file is closed on the way).

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/patch/archive/ArchiveFile.h"
#include "core/patch/archive/ZipEntryInfo.h"
#include "core/patch/archive/ZipRecords.h"
#include "core/status/Progress.h"
#include "platform/File.h"

namespace launcher {

class ZipReader {
public:
    // Bytes handed to the callback and written at a time.
    static constexpr std::size_t kPieceSize = 16384;

    // None when the file cannot be opened or is not a single-disk ZIP archive.
    static std::unique_ptr<ZipReader> open(const std::filesystem::path& archive);
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    // Index -1 gives the number of entries in info.index. Asking for the entry
    // after the last one asked for is one step of a forward walk, so a loop
    // over all entries reads the central directory once.
    ZipResult entryAt(std::int32_t index, ZipEntryInfo& info);

    // Writes the entry to `target` (a folder entry creates the folder). A
    // relative target is taken below the folder that was current at open();
    // missing folders are created only there, and a relative target with a
    // ".." component is refused. An absolute target is used as given and gets
    // no folders; a symbolic link at the target is refused (kZipCannotOpen).
    // Never more than the entry's declared size is written: data that runs
    // past it or ends short gives kZipSizeMismatch, data whose CRC-32 differs
    // from the declared one kZipCrcMismatch. A partly written file stays
    // after a failure or a stop; the caller decides what to do with it.
    ZipResult extractEntry(std::int32_t index, const std::filesystem::path& target, const ProgressCallback& progress);

    // Releases the file; afterwards entryAt/extractEntry give kZipBadIndex and
    // close gives kZipNotArchive. The destructor closes as well.
    ZipResult close();

private:
    struct CentralEntry {
        zip_records::CentralHeader header;
        std::string storedName;
        std::vector<std::uint8_t> extra;
        std::uint64_t dataOffset = 0;
    };

    ZipReader(ArchiveFile file, const zip_records::EndRecord& end, std::filesystem::path baseFolder);

    ZipResult ReadEntry(std::int32_t index);
    ZipResult StepWalkTo(std::int32_t index);
    ZipResult ReadCentralEntry(std::uint64_t offset, CentralEntry& entry) const;
    ZipResult CheckLocalHeader(CentralEntry& entry) const;
    ZipEntryInfo Describe(const CentralEntry& entry, std::int32_t index) const;

    std::optional<std::filesystem::path> ResolveTarget(const std::filesystem::path& target) const;
    ZipResult CreateFolder(const std::filesystem::path& target) const;
    ZipResult WriteFile(const std::filesystem::path& target, const ProgressCallback& progress);
    ZipResult CopyEntryData(platform::File& out, const ProgressCallback& progress);

    std::optional<ArchiveFile> file_;
    // Where the central directory really starts minus where the end record
    // says it starts: the size of any stub in front of the archive.
    std::int64_t offsetCorrection_ = 0;
    std::uint64_t directoryStart_ = 0;
    std::uint64_t directoryEnd_ = 0;  // the end record's position
    std::int32_t entryCount_ = 0;
    std::filesystem::path baseFolder_;

    std::int32_t walkIndex_ = 0;
    std::uint64_t walkOffset_ = 0;  // central header of walkIndex_

    std::int32_t cachedIndex_ = -1;
    CentralEntry cachedEntry_;
    ZipEntryInfo cachedInfo_;
};

}  // namespace launcher
