#include "core/patch/archive/ZipExtraction.h"
#include "core/patch/archive/EntryFilter.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "core/locale/Localizer.h"
#include "core/patch/archive/LibzipExtraction.h"
#include "platform/UniqueFd.h"
#include "core/patch/archive/ZipReader.h"
#include "core/status/UpdateStatus.h"
#include "core/status/UserQuestion.h"
#include "core/trace/CallTrace.h"
#include "platform/FileSystem.h"

namespace launcher {

using platform::UniqueFd;
namespace {

namespace fs = std::filesystem;

// The numbers support staff know these dialogs by.
constexpr int kLineSizeArchiveOpen = 1548;
constexpr int kLineLibzipOpen = 1670;
constexpr int kLineReaderOpen = 1698;
constexpr int kLineEntryExtract = 1799;

// This file as the trace frames name it: relative to src, without extension.
std::string_view ThisSourceName() {
    TRACE_FUNCTION();
    std::string_view file = __FILE__;
    if (std::size_t dot = file.rfind('.'); dot != std::string_view::npos) file = file.substr(0, dot);
    if (std::size_t src = file.rfind("src/"); src != std::string_view::npos) file = file.substr(src + 4);
    return file;
}

int AskAboutArchive(int line, const fs::path& archive) {
    TRACE_FUNCTION();
    std::string message = getL("UPDATE_ERROR_MSG");
    message.append(" (File: ").append(ThisSourceName()).append(":").append(std::to_string(line)).append(")");
    message.append("\r\n").append(archive.string());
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

// A file already on disk is rewritten only when its size differs from the
// entry's; one that cannot be read (or is no regular file) is left alone.
bool NeedsWriting(const fs::path& target, std::int32_t unpackedSize) {
    TRACE_FUNCTION();
    struct stat st{};
    if (::lstat(target.c_str(), &st) != 0) return true;
    UniqueFd existing(::open(target.c_str(), O_RDONLY | O_CLOEXEC));
    if (!existing.valid() || ::fstat(existing.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    return unpackedSize < 0 || static_cast<std::int64_t>(st.st_size) != unpackedSize;
}

ZipResult ExtractReaderEntry(ZipReader& reader, const ZipEntryInfo& info, const fs::path& destination,
                             const ProgressCallback& progress, const EntryFilter& accept) {
    TRACE_FUNCTION();
    if (!AcceptedEntry(accept, info.name)) return kZipOk;
    std::optional<fs::path> target = platform::JoinInside(destination, "", info.name);
    if (!target) {
        std::cerr << "Entry name leaves the destination folder, skipped: " << info.name << std::endl;
        return kZipOk;
    }
    if (info.isFolder()) {
        return platform::CreateOneFolder(*target) || platform::Exists(*target) ? kZipOk : kZipReadWriteError;
    }
    if (!NeedsWriting(*target, info.unpackedSize)) return kZipOk;
    platform::SetReadOnly(*target, false);
    ZipResult result = reader.extractEntry(info.index, *target, progress);
    platform::SetReadOnly(*target, false);
    return result;
}

void ExtractWithReader(const fs::path& archive, const fs::path& destination, const ProgressCallback& progress,
                       const EntryFilter& accept) {
    TRACE_FUNCTION();
    std::unique_ptr<ZipReader> reader;
    if (OpenWithReader(archive, kLineReaderOpen, reader) != OpenOutcome::kOpened) return;
    // Targets are absolute, so the reader never creates folders for them.
    std::error_code ec;
    const fs::path base = fs::absolute(destination, ec);
    if (ec) return;
    for (std::int32_t index = 0;;) {
        ZipEntryInfo info;
        if (reader->entryAt(index, info) != kZipOk) return;
        ZipResult result = ExtractReaderEntry(*reader, info, base, progress, accept);
        if (result == kZipOk) {
            ++index;
            continue;
        }
        if (result == kZipStopped) return;
        int answer = AskAboutArchive(kLineEntryExtract, archive);
        if (answer == kDialogExit) {
            PublishCanceled();
            return;
        }
        if (answer != kDialogRetry) return;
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

void ExtractZip(const fs::path& archive, const fs::path& destination, const ProgressCallback& progress,
                const EntryFilter& accept) {
    TRACE_FUNCTION();
    if (ExtractWithLibzip(archive, destination, accept)) return;
    if (AskAboutArchive(kLineLibzipOpen, archive) == kDialogExit) {
        PublishCanceled();
        return;
    }
    ExtractWithReader(archive, destination, progress, accept);
}

}  // namespace launcher
