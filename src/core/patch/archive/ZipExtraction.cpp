#include "core/patch/archive/ZipExtraction.h"

#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "core/patch/archive/EntryFilter.h"
#include "core/patch/archive/FileCrc32.h"
#include "core/patch/archive/LibzipExtraction.h"
#include "core/patch/archive/ZipReader.h"
#include "core/trace/CallTrace.h"
#include "core/trace/Log.h"
#include "platform/File.h"
#include "platform/FileSystem.h"

namespace launcher {
namespace {

namespace fs = std::filesystem;

ArchiveAnswer Ask(const ArchiveTroubleHandler& onTrouble, ArchiveTrouble trouble, const fs::path& archive) {
    TRACE_FUNCTION();
    return onTrouble ? onTrouble(trouble, archive) : ArchiveAnswer::kGiveUp;
}

enum class OpenOutcome { kOpened, kExit, kGaveUp };

// Opens with our reader, asking about `trouble` while it fails.
OpenOutcome OpenWithReader(const fs::path& archive, ArchiveTrouble trouble, const ArchiveTroubleHandler& onTrouble,
                           std::unique_ptr<ZipReader>& reader) {
    TRACE_FUNCTION();
    for (;;) {
        reader = ZipReader::open(archive);
        if (reader) return OpenOutcome::kOpened;
        switch (Ask(onTrouble, trouble, archive)) {
        case ArchiveAnswer::kRetry: break;
        case ArchiveAnswer::kExit: return OpenOutcome::kExit;
        case ArchiveAnswer::kGiveUp: return OpenOutcome::kGaveUp;
        }
    }
}

// The format's sizes are unsigned 32-bit: an entry of 2 GiB or more (a big
// pack) must count as its size, not as a negative one.
std::uint64_t UnpackedBytes(const ZipEntryInfo& info) { return static_cast<std::uint32_t>(info.unpackedSize); }

// A file already on disk is rewritten unless its size and CRC-32 are the
// entry's: a file cut short or garbled by an interrupted run must not pass
// for finished. One that cannot be read (or is no regular file) is left alone.
bool NeedsWriting(const fs::path& target, const ZipEntryInfo& info) {
    TRACE_FUNCTION();
    platform::File existing = platform::File::OpenForReading(target);
    if (!existing) return existing.Error() == std::errc::no_such_file_or_directory;
    std::optional<std::uint64_t> size = existing.Size();
    if (!size) return false;
    if (*size != UnpackedBytes(info)) return true;
    return FileCrc32(existing) != info.crc32;
}

std::string ResultText(ZipResult result) {
    TRACE_FUNCTION();
    switch (result) {
    case kZipCannotOpen: return "cannot be created";
    case kZipReadWriteError: return "read, decompression or write error";
    case kZipDamagedEntry: return "damaged entry (local header or method)";
    case kZipBadHeader: return "damaged directory record";
    case kZipSizeMismatch: return "data longer or shorter than its declared size";
    case kZipCrcMismatch: return "data does not match its CRC-32";
    default: return "reader error " + std::to_string(static_cast<std::uint32_t>(result));
    }
}

ZipResult ExtractReaderEntry(ZipReader& reader, const ZipEntryInfo& info, const fs::path& destination,
                             const ProgressCallback& progress, const EntryFilter& accept) {
    TRACE_FUNCTION();
    if (!AcceptedEntry(accept, info.name)) return kZipOk;
    std::optional<fs::path> target = platform::JoinInside(destination, "", info.name);
    if (!target) {
        LogLine("Entry name leaves the destination folder, skipped: " + info.name);
        return kZipOk;
    }
    if (info.IsFolder()) {
        return platform::CreateOneFolder(*target) || platform::Exists(*target) ? kZipOk : kZipReadWriteError;
    }
    if (!NeedsWriting(*target, info)) return kZipOk;
    platform::SetReadOnly(*target, false);
    ZipResult result = reader.extractEntry(info.index, *target, progress);
    // A stopped file is short and gets rewritten next time; a failed one
    // could be the right size with the wrong bytes, so it goes.
    if (result != kZipOk && result != kZipStopped) {
        platform::ClearReadOnlyAndDelete(*target);
    } else {
        platform::SetReadOnly(*target, false);
    }
    return result;
}

ExtractionOutcome ExtractWithReader(const fs::path& archive, const fs::path& destination,
                                    const ProgressCallback& progress, const ArchiveTroubleHandler& onTrouble,
                                    const EntryFilter& accept) {
    TRACE_FUNCTION();
    std::unique_ptr<ZipReader> reader;
    switch (OpenWithReader(archive, ArchiveTrouble::kReaderOpen, onTrouble, reader)) {
    case OpenOutcome::kOpened: break;
    case OpenOutcome::kExit: return ExtractionOutcome::Canceled();
    case OpenOutcome::kGaveUp:
        return ExtractionOutcome::Failed("", "neither libzip nor our reader can open the archive");
    }
    // Targets are absolute, so the reader never creates folders for them.
    std::error_code ec;
    const fs::path base = fs::absolute(destination, ec);
    if (ec) return ExtractionOutcome::Failed("", "the destination folder cannot be resolved: " + ec.message());
    for (std::int32_t index = 0;;) {
        ZipEntryInfo info;
        ZipResult listed = reader->entryAt(index, info);
        // The index past the last entry is the normal end; anything else is a
        // damaged directory, and what it hides would be missing.
        if (listed == kZipBadIndex) return {};
        if (listed != kZipOk) return ExtractionOutcome::Failed("#" + std::to_string(index), ResultText(listed));
        ZipResult result = ExtractReaderEntry(*reader, info, base, progress, accept);
        if (result == kZipOk) {
            ++index;
            continue;
        }
        if (result == kZipStopped) return ExtractionOutcome::Canceled();
        switch (Ask(onTrouble, ArchiveTrouble::kEntryExtract, archive)) {
        case ArchiveAnswer::kRetry: break;
        case ArchiveAnswer::kExit: return ExtractionOutcome::Canceled();
        case ArchiveAnswer::kGiveUp: return ExtractionOutcome::Failed(info.name, ResultText(result));
        }
    }
}

}  // namespace

std::int64_t GetZippedSize(const fs::path& archive, const ArchiveTroubleHandler& onTrouble) {
    TRACE_FUNCTION();
    std::unique_ptr<ZipReader> reader;
    if (OpenWithReader(archive, ArchiveTrouble::kSizeArchiveOpen, onTrouble, reader) == OpenOutcome::kExit) return -1;
    std::int64_t sum = 0;
    if (!reader) return sum;
    // A damaged entry ends the sum without a message; the next pass's pack
    // check finds whatever it leaves out of date.
    ZipEntryInfo info;
    for (std::int32_t index = 0; reader->entryAt(index, info) == kZipOk; ++index) {
        sum += static_cast<std::int64_t>(UnpackedBytes(info));
    }
    return sum;
}

ExtractionOutcome ExtractZip(const fs::path& archive, const fs::path& destination, const ProgressCallback& progress,
                             const ArchiveTroubleHandler& onTrouble, const EntryFilter& accept) {
    TRACE_FUNCTION();
    ExtractionOutcome primary = ExtractWithLibzip(archive, destination, accept);
    if (primary.end != ExtractionOutcome::End::kNotOpened) return primary;
    // Retry and give up lead the same way here: our reader is the retry.
    if (Ask(onTrouble, ArchiveTrouble::kLibzipOpen, archive) == ArchiveAnswer::kExit) {
        return ExtractionOutcome::Canceled();
    }
    return ExtractWithReader(archive, destination, progress, onTrouble, accept);
}

}  // namespace launcher
