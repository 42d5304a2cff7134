/*
 * Reads a ZIP archive through its central directory and unpacks single entries with size and
 * CRC-32 checks. Opening locates the directory from the end record; after that, entryAt and
 * extractEntry both go through ReadEntry, which walks to the record, checks it against its local
 * header and caches the result. The writing methods take the entry from that cache, not from
 * parameters, so ReadEntry must have succeeded for the wanted index before they run. Walk position
 * and cache are shared by all calls, and after close both entry calls answer kZipBadIndex.
 */
#include "core/patch/archive/ZipReader.h"

#include <zlib.h>

#include <system_error>

#include "core/patch/archive/EntryDataReader.h"
#include "core/patch/archive/ZipEntryFields.h"
#include "core/trace/CallTrace.h"
#include "platform/File.h"
#include "platform/FileSystem.h"

namespace launcher {
namespace {

namespace fs = std::filesystem;
using namespace zip_records;

constexpr std::uint64_t kSecondsFrom1601To1970 = 11644473600ULL;
constexpr std::uint64_t kTicksPerSecond = 10000000ULL;

// A Windows file time as nanoseconds since 1970; none for "no valid time".
std::optional<std::int64_t> UnixNsFromFileTime(std::uint64_t fileTime) {
    TRACE_FUNCTION();
    if (fileTime == 0) return std::nullopt;
    // Whole seconds and the rest are converted apart, because the tick count since 1601 times 100
    // would not fit in 64 signed bits. 116444736010000005 gives 1 second and 5 ticks, so
    // 1000000500 ns. Before 1970 the seconds are negative and the rest is still added, which keeps
    // the sum right.
    const auto seconds =
        static_cast<std::int64_t>(fileTime / kTicksPerSecond) - static_cast<std::int64_t>(kSecondsFrom1601To1970);
    return seconds * 1000000000 + static_cast<std::int64_t>(fileTime % kTicksPerSecond) * 100;
}

// Creation time has no place on this file system; access and write times do.
void ApplyEntryTimes(const fs::path& target, const ZipEntryInfo& info) {
    TRACE_FUNCTION();
    platform::SetFileTimes(target, UnixNsFromFileTime(info.lastAccessTime), UnixNsFromFileTime(info.lastWriteTime));
}

}  // namespace

std::unique_ptr<ZipReader> ZipReader::open(const fs::path& archive) {
    TRACE_FUNCTION();
    std::optional<ArchiveFile> file = ArchiveFile::Open(archive);
    if (!file) return nullptr;
    std::optional<EndRecord> end = FindEndRecord(*file);
    if (!end) return nullptr;
    // Only archives held in one piece are taken; a directory spread over several disks could not
    // be walked in this file.
    if (end->diskNumber != 0 || end->centralDirectoryDisk != 0 || end->entriesOnDisk != end->totalEntries) {
        return nullptr;
    }
    // The constructor subtracts this size from the position, and a larger size would wrap to a
    // huge start offset.
    if (end->centralDirectorySize > end->position) return nullptr;
    std::error_code ec;
    fs::path base = fs::current_path(ec);
    // An empty base does not stop the opening; it only makes ResolveTarget refuse relative targets
    // later.
    if (ec) base.clear();
    return std::unique_ptr<ZipReader>(new ZipReader(std::move(*file), *end, std::move(base)));
}

ZipReader::ZipReader(ArchiveFile file, const EndRecord& end, fs::path baseFolder)
    : file_(std::move(file)),
      directoryStart_(end.position - end.centralDirectorySize),
      directoryEnd_(end.position),
      entryCount_(end.totalEntries),
      baseFolder_(std::move(baseFolder)) {
    TRACE_FUNCTION();
    // Declared offsets are off when bytes were put in front of the archive. With the end record at
    // 5000, a directory size of 1000 and a declared offset of 3500, the directory really starts at
    // 4000, and the correction of 500 is added to every local header offset.
    offsetCorrection_ =
        static_cast<std::int64_t>(directoryStart_) - static_cast<std::int64_t>(end.centralDirectoryOffset);
    walkOffset_ = directoryStart_;
}

ZipReader::~ZipReader() {
    TRACE_FUNCTION();
    close();
}

ZipResult ZipReader::close() {
    TRACE_FUNCTION();
    // A second close lands here, so the destructor may call close whether or not the owner already
    // did.
    if (!file_) return kZipNotArchive;
    file_.reset();
    // Without this, ReadEntry could still report a hit for an entry of the closed file.
    cachedIndex_ = -1;
    cachedEntry_ = CentralEntry{};
    return kZipOk;
}

ZipResult ZipReader::entryAt(std::int32_t index, ZipEntryInfo& info) {
    TRACE_FUNCTION();
    // An index equal to the entry count gives kZipBadIndex, which ExtractWithReader takes as the
    // normal end of its loop. On any failure `info` is left as it was.
    if (!file_ || index < -1 || index >= entryCount_) return kZipBadIndex;
    if (index == -1) {
        info = ZipEntryInfo{};
        info.index = entryCount_;
        return kZipOk;
    }
    ZipResult result = ReadEntry(index);
    if (result == kZipOk) info = cachedInfo_;
    return result;
}

ZipResult ZipReader::ReadEntry(std::int32_t index) {
    TRACE_FUNCTION();
    if (index == cachedIndex_) return kZipOk;
    ZipResult result = StepWalkTo(index);
    if (result != kZipOk) return result;
    CentralEntry entry;
    result = ReadCentralEntry(walkOffset_, entry);
    if (result == kZipOk) result = CheckLocalHeader(entry);
    if (result != kZipOk) return result;
    // The cache changes only after all checks have passed, so a failed read leaves the earlier
    // entry usable. Describe has to run before the move, which empties `entry`.
    cachedInfo_ = Describe(entry, index);
    cachedEntry_ = std::move(entry);
    cachedIndex_ = index;
    return kZipOk;
}

ZipResult ZipReader::StepWalkTo(std::int32_t index) {
    TRACE_FUNCTION();
    // Records vary in length and can only be stepped over forwards. From index 5, going to 6 reads
    // one header, while going to 3 starts again at the first record and reads three.
    if (index < walkIndex_) {
        walkIndex_ = 0;
        walkOffset_ = directoryStart_;
    }
    while (walkIndex_ < index) {
        std::uint8_t bytes[kCentralHeaderSize];
        if (!file_->ReadAt(walkOffset_, bytes, sizeof bytes)) return kZipBadHeader;
        std::optional<CentralHeader> header = DecodeCentralHeader(bytes);
        if (!header) return kZipBadHeader;
        const std::uint64_t next = walkOffset_ + header->RecordSize();
        if (next > directoryEnd_) return kZipBadHeader;
        // Offset and index advance together and only past a record that fits. After a failure they
        // still name the last good position, so a retry resumes there.
        walkOffset_ = next;
        ++walkIndex_;
    }
    return kZipOk;
}

ZipResult ZipReader::ReadCentralEntry(std::uint64_t offset, CentralEntry& entry) const {
    TRACE_FUNCTION();
    std::uint8_t bytes[kCentralHeaderSize];
    if (!file_->ReadAt(offset, bytes, sizeof bytes)) return kZipBadHeader;
    std::optional<CentralHeader> header = DecodeCentralHeader(bytes);
    // A record may not reach past directoryEnd_, where the end record begins, even if the file has
    // more bytes there.
    if (!header || offset + header->RecordSize() > directoryEnd_) return kZipBadHeader;
    entry.header = *header;
    entry.storedName.resize(header->nameLength);
    entry.extra.resize(header->extraLength);
    const std::uint64_t nameOffset = offset + kCentralHeaderSize;
    if (!file_->ReadAt(nameOffset, entry.storedName.data(), entry.storedName.size()) ||
        !file_->ReadAt(nameOffset + header->nameLength, entry.extra.data(), entry.extra.size())) {
        return kZipBadHeader;
    }
    return kZipOk;
}

ZipResult ZipReader::CheckLocalHeader(CentralEntry& entry) const {
    TRACE_FUNCTION();
    // The sum is signed because the correction can be negative; an offset before the start of the
    // file is refused before the cast to unsigned.
    const std::int64_t local = static_cast<std::int64_t>(entry.header.localHeaderOffset) + offsetCorrection_;
    if (local < 0) return kZipBadHeader;
    std::uint8_t bytes[kLocalHeaderSize];
    if (!file_->ReadAt(static_cast<std::uint64_t>(local), bytes, sizeof bytes)) return kZipBadHeader;
    std::optional<LocalHeader> header = DecodeLocalHeader(bytes);
    if (!header || header->method != entry.header.method) return kZipDamagedEntry;
    if (header->method != kMethodStored && header->method != kMethodDeflated) return kZipDamagedEntry;
    // The data begins after the local header's own name and extra field, whose lengths may differ
    // from the central ones. Sizes and CRC-32 are not compared here; extraction goes by the
    // central values, as local ones may be zero when a data descriptor follows the data.
    entry.dataOffset = static_cast<std::uint64_t>(local) + header->RecordSize();
    return kZipOk;
}

ZipEntryInfo ZipReader::Describe(const CentralEntry& entry, std::int32_t index) const {
    TRACE_FUNCTION();
    ZipEntryInfo info;
    info.index = index;
    info.name = DecodeEntryName(entry.storedName, entry.header.flags);
    info.attributes = AttributesFromExternal(entry.header.externalAttributes);
    FillEntryTimes(info, entry.header.dosDate, entry.header.dosTime, entry.extra);
    info.packedSize = static_cast<std::int32_t>(entry.header.packedSize);
    // This cast can turn a large size negative for callers; CopyEntryData uses the unsigned header
    // value instead.
    info.unpackedSize = static_cast<std::int32_t>(entry.header.unpackedSize);
    info.crc32 = entry.header.crc32;
    return info;
}

ZipResult ZipReader::extractEntry(std::int32_t index, const fs::path& target, const ProgressCallback& progress) {
    TRACE_FUNCTION();
    // Unlike entryAt, -1 is refused here, since the count is no entry to extract.
    if (!file_ || index < 0 || index >= entryCount_) return kZipBadIndex;
    ZipResult result = ReadEntry(index);
    if (result != kZipOk) return result;
    std::optional<fs::path> resolved = ResolveTarget(target);
    if (!resolved) return kZipCannotOpen;
    if (cachedInfo_.IsFolder()) return CreateFolder(*resolved);
    // Missing parent folders are made for relative targets only; an absolute target needs its
    // folder to exist already. An error here is not reported by itself but shows when the file
    // cannot be created.
    if (target.is_relative() && resolved->has_parent_path()) {
        std::error_code ec;
        fs::create_directories(resolved->parent_path(), ec);
    }
    return WriteFile(*resolved, progress);
}

std::optional<fs::path> ZipReader::ResolveTarget(const fs::path& target) const {
    TRACE_FUNCTION();
    // An absolute target is used as given, so the caller must keep it inside the destination, as
    // ExtractReaderEntry does with JoinInside.
    if (target.is_absolute()) return target;
    // Relative targets stay below the base folder: no "..", no drive letter.
    if (target.empty() || baseFolder_.empty() || !platform::IsContainedRelativePath(platform::Utf8Of(target))) {
        return std::nullopt;
    }
    return baseFolder_ / target;
}

ZipResult ZipReader::CreateFolder(const fs::path& folder) const {
    TRACE_FUNCTION();
    std::error_code ec;
    fs::create_directories(folder, ec);
    // What counts is that the folder is there afterwards, so one that already existed is a
    // success.
    return platform::IsFolder(folder) ? kZipOk : kZipCannotOpen;
}

ZipResult ZipReader::WriteFile(const fs::path& target, const ProgressCallback& progress) {
    TRACE_FUNCTION();
    // The mode applies to later opens, so a read-only entry can still be filled through the handle
    // that creates it.
    const unsigned mode = (cachedInfo_.attributes & kFileAttributeReadOnly) != 0 ? 0444 : 0666;
    // A link planted where the file goes must not send the data elsewhere.
    platform::File out = platform::File::CreateForWriting(target, mode, /*followLinks=*/false);
    if (!out) return kZipCannotOpen;
    ZipResult result = CopyEntryData(out, progress);
    // A failed close can mean lost data and counts as a write error, but it does not hide an
    // earlier result. A partly written file stays on disk; deleting it is the caller's part.
    if (!out.Close() && result == kZipOk) result = kZipReadWriteError;
    // Times are set after the close, since writing would move the modification time again.
    if (result == kZipOk) ApplyEntryTimes(target, cachedInfo_);
    return result;
}

ZipResult ZipReader::CopyEntryData(platform::File& out, const ProgressCallback& progress) {
    TRACE_FUNCTION();
    const CentralHeader& header = cachedEntry_.header;
    EntryDataReader data(*file_, cachedEntry_.dataOffset, header.packedSize, header.method == kMethodDeflated);
    if (!data.Ready()) return kZipReadWriteError;
    // The declared size bounds what is written: a stream that runs on (a
    // deflate bomb, a lying header) fails before its excess reaches the disk.
    const std::uint64_t declared = header.unpackedSize;
    std::uint64_t written = 0;
    uLong crc = crc32(0L, Z_NULL, 0);
    std::vector<std::uint8_t> piece(kPieceSize);
    for (;;) {
        std::optional<std::size_t> length = data.Read(piece.data(), piece.size());
        if (!length) return kZipReadWriteError;
        if (*length == 0) break;
        // `written` never exceeds `declared`, so the subtraction cannot wrap. With 10 declared and
        // 8 written, a piece of 3 fails before any of it is reported or written.
        if (*length > declared - written) return kZipSizeMismatch;
        bool stop = false;
        // Progress hears of a piece before it is written; on a stop that piece is dropped and the
        // file stays short.
        if (progress) progress(static_cast<std::uint32_t>(*length), stop);
        if (stop) return kZipStopped;
        if (!out.Write(piece.data(), *length)) return kZipReadWriteError;
        written += *length;
        crc = crc32(crc, piece.data(), static_cast<uInt>(*length));
    }
    // This catches data that ends early. An empty entry passes with 0 bytes and needs a declared
    // CRC-32 of 0, the start value.
    if (written != declared) return kZipSizeMismatch;
    return crc == header.crc32 ? kZipOk : kZipCrcMismatch;
}

}  // namespace launcher
