#include "core/patch/archive/ZipExtraction.h"

#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "core/locale/Localizer.h"
#include "core/patch/archive/EntryFilter.h"
#include "core/patch/archive/FileCrc32.h"
#include "core/patch/archive/LibzipExtraction.h"
#include "core/patch/archive/ZipReader.h"
#include "core/status/UpdateStatus.h"
#include "core/status/UserQuestion.h"
#include "core/trace/CallTrace.h"
#include "core/trace/Log.h"
#include "platform/File.h"
#include "platform/FileSystem.h"

namespace launcher {
namespace {

namespace fs = std::filesystem;

// The numbers support staff know these dialogs by.
constexpr int kLineSizeArchiveOpen = 1548;
constexpr int kLineLibzipOpen = 1670;
constexpr int kLineReaderOpen = 1698;
constexpr int kLineEntryExtract = 1799;

int AskAboutArchive(int line, const fs::path& archive) {
    TRACE_FUNCTION();
    const std::string message = getL("UPDATE_ERROR_MSG") + FileLineText(__FILE__, line) + "\r\n" + archive.string();
    return ShowMessageDialog(getL("Error"), message);
}

void PublishCanceled() {
    TRACE_FUNCTION();
    SetState(UPDATE_CANCELED, -1);
}

enum class OpenOutcome { kOpened, kExit, kGaveUp };

// Opens with our reader, asking Retry/Exit at `line` while it fails.
OpenOutcome OpenWithReader(const fs::path& archive, int line, std::unique_ptr<ZipReader>& reader) {
    TRACE_FUNCTION();
    for (;;) {
        reader = ZipReader::open(archive);
        if (reader) return OpenOutcome::kOpened;
        int answer = AskAboutArchive(line, archive);
        if (answer == kDialogExit) {
            PublishCanceled();
            return OpenOutcome::kExit;
        }
        if (answer != kDialogRetry) return OpenOutcome::kGaveUp;
    }
}

// A file already on disk is rewritten unless its size and CRC-32 are the
// entry's: a file cut short or garbled by an interrupted run must not pass
// for finished. One that cannot be read (or is no regular file) is left alone.
bool NeedsWriting(const fs::path& target, const ZipEntryInfo& info) {
    TRACE_FUNCTION();
    platform::File existing = platform::File::OpenForReading(target);
    if (!existing) return existing.Error() == std::errc::no_such_file_or_directory;
    std::optional<std::uint64_t> size = existing.Size();
    if (!size) return false;
    if (info.unpackedSize < 0 || *size != static_cast<std::uint64_t>(info.unpackedSize)) return true;
    return FileCrc32(existing) != info.crc32;
}

std::string ResultText(ZipResult result) {
    TRACE_FUNCTION();
    switch (result) {
        case kZipCannotOpen:
            return "cannot be created";
        case kZipReadWriteError:
            return "read, decompression or write error";
        case kZipDamagedEntry:
            return "damaged entry (local header or method)";
        case kZipBadHeader:
            return "damaged directory record";
        case kZipSizeMismatch:
            return "data longer or shorter than its declared size";
        case kZipCrcMismatch:
            return "data does not match its CRC-32";
        default:
            return "reader error " + std::to_string(static_cast<std::uint32_t>(result));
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
    if (info.isFolder()) {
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
                                    const ProgressCallback& progress, const EntryFilter& accept) {
    TRACE_FUNCTION();
    std::unique_ptr<ZipReader> reader;
    switch (OpenWithReader(archive, kLineReaderOpen, reader)) {
        case OpenOutcome::kOpened:
            break;
        case OpenOutcome::kExit:
            return ExtractionOutcome::Canceled();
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
        int answer = AskAboutArchive(kLineEntryExtract, archive);
        if (answer == kDialogExit) {
            PublishCanceled();
            return ExtractionOutcome::Canceled();
        }
        if (answer != kDialogRetry) return ExtractionOutcome::Failed(info.name, ResultText(result));
    }
}

}  // namespace

std::int64_t GetZippedSize(const fs::path& archive) {
    TRACE_FUNCTION();
    std::unique_ptr<ZipReader> reader;
    if (OpenWithReader(archive, kLineSizeArchiveOpen, reader) == OpenOutcome::kExit) return -1;
    std::int64_t sum = 0;
    if (!reader) return sum;
    // A damaged entry ends the sum without a message; the next pass's pack
    // check finds whatever it leaves out of date.
    ZipEntryInfo info;
    for (std::int32_t index = 0; reader->entryAt(index, info) == kZipOk; ++index) {
        sum += info.unpackedSize;
    }
    return sum;
}

ExtractionOutcome ExtractZip(const fs::path& archive, const fs::path& destination, const ProgressCallback& progress,
                             const EntryFilter& accept) {
    TRACE_FUNCTION();
    ExtractionOutcome primary = ExtractWithLibzip(archive, destination, accept);
    if (primary.end != ExtractionOutcome::End::kNotOpened) return primary;
    if (AskAboutArchive(kLineLibzipOpen, archive) == kDialogExit) {
        PublishCanceled();
        return ExtractionOutcome::Canceled();
    }
    return ExtractWithReader(archive, destination, progress, accept);
}

}  // namespace launcher
