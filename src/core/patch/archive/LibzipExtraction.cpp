/*
 * Unpacks an archive into a folder through libzip, one entry at a time in index order.
 * ExtractWithLibzip opens the archive and folds each ExtractEntry result into one outcome.
 * ExtractEntry filters and places the name, makes folders itself, and passes files to
 * WriteFileEntry, which has CopyEntry move the bytes through a buffer shared by all entries. A
 * failed entry does not stop the loop, so the rest are still tried, and a skipped name counts as
 * success.
 */
#include "core/patch/archive/LibzipExtraction.h"

#include <zip.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "core/patch/archive/EntryFilter.h"
#include "core/trace/CallTrace.h"
#include "core/trace/Log.h"
#include "platform/FileSystem.h"
#include "platform/UncachedFileWriter.h"

namespace launcher {
namespace {

namespace fs = std::filesystem;

// Larger than the 1 KiB reads this path used to make: fewer calls, same bytes.
constexpr std::size_t kCopyPiece = 64 * 1024;

// When zip_close fails it leaves the handle allocated, so zip_discard then has to free it.
struct ArchiveCloser {
    void operator()(zip_t* archive) const {
        if (zip_close(archive) != 0) zip_discard(archive);
    }
};
struct EntryCloser {
    void operator()(zip_file_t* entry) const { zip_fclose(entry); }
};
using ArchiveHandle = std::unique_ptr<zip_t, ArchiveCloser>;
using EntryHandle = std::unique_ptr<zip_file_t, EntryCloser>;

// Both slashes count, so a name that ends in a backslash also becomes a folder instead of a file.
bool IsFolderName(const std::string& name) {
    TRACE_FUNCTION();
    return !name.empty() && (name.back() == '/' || name.back() == '\\');
}

// The log gets the full line, while the outcome keeps name and reason apart for Describe to join.
ExtractionOutcome Failure(const std::string& name, const std::string& logLine, const std::string& reason) {
    TRACE_FUNCTION();
    LogLine(logLine);
    return ExtractionOutcome::Failed(name, reason);
}

// Copies the open entry into `output`, never past `declared` bytes. Empty
// when the entry came out whole; else why not. libzip compares the CRC-32
// when the last byte has been read and fails that read on a mismatch, so
// reading on to the end is what checks it.
std::optional<std::string> CopyEntry(zip_file_t* entry, platform::UncachedFileWriter& output, std::uint64_t declared,
                                     std::vector<char>& buffer) {
    TRACE_FUNCTION();
    std::uint64_t written = 0;
    for (;;) {
        zip_int64_t length = zip_fread(entry, buffer.data(), buffer.size());
        if (length < 0) return std::string("cannot be read: ") + zip_file_strerror(entry);
        if (length == 0) break;
        const auto piece = static_cast<std::uint64_t>(length);
        // `written` never exceeds `declared`, so the subtraction cannot wrap. With 100 declared
        // and 90 written, a piece of 20 is refused before any of it reaches the file.
        if (piece > declared - written) {
            return "holds more than its declared " + std::to_string(declared) + " bytes";
        }
        if (!output.Append(buffer.data(), static_cast<std::size_t>(piece))) {
            return "cannot be written: " + output.Error().message();
        }
        written += piece;
    }
    // The loop catches only too much data; an entry that ends early is caught here.
    if (written != declared) {
        return "holds " + std::to_string(written) + " bytes, " + std::to_string(declared) + " declared";
    }
    return std::nullopt;
}

// Writes one file entry to `output`; a file that did not come out whole is deleted.
ExtractionOutcome WriteFileEntry(zip_t* archive, zip_uint64_t index, const zip_stat_t& stat, const fs::path& output,
                                 std::vector<char>& buffer) {
    TRACE_FUNCTION();
    const std::string name = stat.name;
    // CopyEntry uses the declared size as its limit, and without this bit stat.size has no
    // meaning.
    if ((stat.valid & ZIP_STAT_SIZE) == 0) {
        return Failure(name, "Entry without a declared size in the zip archive: " + name, "has no declared size");
    }
    EntryHandle entry(zip_fopen_index(archive, index, 0));
    if (!entry) {
        return Failure(name, "Error opening file in the zip archive: " + name,
                       std::string("cannot be opened in the archive: ") + zip_strerror(archive));
    }
    std::error_code ec;
    fs::create_directories(output.parent_path(), ec);
    // A link planted where the file goes must not send the data elsewhere.
    platform::UncachedFileWriter file = platform::UncachedFileWriter::Create(output, 0666, /*followLinks=*/false);
    if (!file) {
        return Failure(name, "Error opening destination file: " + output.string(),
                       "cannot create " + output.string() + ": " + file.Error().message());
    }
    std::optional<std::string> problem = CopyEntry(entry.get(), file, stat.size, buffer);
    // Finish runs even after a failed copy, and before the delete below. Its error counts only
    // when the copy reported none, so the first cause is the one kept.
    if (!file.Finish() && !problem) problem = "cannot be written: " + file.Error().message();
    if (!problem) return {};
    platform::ClearReadOnlyAndDelete(output);
    return Failure(name, "Error extracting file from the zip archive: " + name + ": " + *problem, *problem);
}

ExtractionOutcome ExtractEntry(zip_t* archive, zip_uint64_t index, const fs::path& destination,
                               std::vector<char>& buffer, const EntryFilter& accept) {
    TRACE_FUNCTION();
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive, index, 0, &stat) != 0 || (stat.valid & ZIP_STAT_NAME) == 0) {
        // Without a directory record there is no name to report, so the index takes its place, as
        // in "#7".
        const std::string number = "#" + std::to_string(index);
        return Failure(number, "File not found in the zip archive: " + number, "has no readable directory record");
    }
    const std::string name = stat.name;
    if (!AcceptedEntry(accept, name)) return {};
    std::optional<fs::path> output = platform::JoinInside(destination, "", name);
    if (!output) {
        LogLine("Entry name leaves the destination folder, skipped: " + name);
        return {};
    }
    if (IsFolderName(name)) {
        std::error_code ec;
        fs::create_directories(*output, ec);
        // What counts is whether a folder is there afterwards, not `ec`, so one that existed
        // already is a success.
        if (platform::IsFolder(*output)) return {};
        return Failure(name, "Error creating folder: " + output->string(), "folder cannot be created");
    }
    // The lookup only has to succeed; the data is opened by index, so each of two entries with the
    // same name is read from its own data.
    if (zip_name_locate(archive, stat.name, 0) < 0) {
        return Failure(name, "File not found in the zip archive: " + name, "not found by its name in the archive");
    }
    return WriteFileEntry(archive, index, stat, *output, buffer);
}

}  // namespace

ExtractionOutcome ExtractWithLibzip(const fs::path& archivePath, const fs::path& destination,
                                    const EntryFilter& accept) {
    TRACE_FUNCTION();
    // Paths are UTF-8 bytes here, which is what libzip hands to the system.
    int error = 0;
    ArchiveHandle archive(zip_open(platform::Utf8Of(archivePath).c_str(), ZIP_RDONLY, &error));
    if (!archive) {
        // zip_open reports only a number, which zip_error_t turns into text. NotOpened takes that
        // text as a std::string, a copy made before zip_error_fini releases the original.
        zip_error_t details;
        zip_error_init_with_code(&details, error);
        ExtractionOutcome outcome = ExtractionOutcome::NotOpened(zip_error_strerror(&details));
        zip_error_fini(&details);
        return outcome;
    }
    std::vector<char> buffer(kCopyPiece);
    ExtractionOutcome outcome;
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t index = 0; index < count; ++index) {
        // Add keeps the first failure, so the entry named in the result is the failed one with the
        // lowest index.
        outcome.Add(ExtractEntry(archive.get(), static_cast<zip_uint64_t>(index), destination, buffer, accept));
    }
    return outcome;
}

}  // namespace launcher
