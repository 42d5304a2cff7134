/*
 * Builds a ZIP archive with libzip in a ".partial" file beside the target and moves it into place
 * only once it is complete. The Add calls just register entries; file contents are read when
 * Commit() closes the handle, so sources must stay in place and unchanged until then. Stamp()
 * gives every entry a fixed time and mode, so neither the clock nor a source's permissions show in
 * the archive. A non-null handle_ means there is still work to discard, which the destructor does
 * if Commit() never ran.
 */
#include "ZipWriter.h"

#include <zip.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "core/trace/CallTrace.h"
#include "platform/FileSystem.h"

namespace launcher::publish {
namespace {

// 2020-01-01 00:00:00 UTC: any fixed time does, this one is representable in
// the DOS time fields of every ZIP header.
constexpr std::time_t kFixedEntryTime = 1577836800;
// Both modes include the Unix file type bits, 0100000 for a regular file and 040000 for a folder.
constexpr std::uint32_t kFileMode = 0100644;
constexpr std::uint32_t kFolderMode = 040755;

std::string LibzipMessage(zip* handle) {
    TRACE_FUNCTION();
    return handle ? zip_strerror(handle) : "unknown libzip error";
}

}  // namespace

ZipWriter::ZipWriter(std::filesystem::path archive) : archive_(std::move(archive)) {
    TRACE_FUNCTION();
    partial_ = archive_;
    partial_ += ".partial";
    int error = 0;
    handle_ = zip_open(partial_.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!handle_) {
        zip_error_t details;
        zip_error_init_with_code(&details, error);
        std::string message = zip_error_strerror(&details);
        zip_error_fini(&details);
        throw ZipError("cannot create " + partial_.string() + ": " + message);
    }
}

ZipWriter::~ZipWriter() {
    TRACE_FUNCTION();
    if (handle_) {
        zip_discard(handle_);
        platform::ClearReadOnlyAndDelete(partial_);
    }
}

void ZipWriter::Stamp(long long index, const std::string& entryName, std::uint32_t unixMode) {
    TRACE_FUNCTION();
    // Callers pass on libzip's -1 for a failed add, so that the error is raised in this one place.
    if (index < 0)
        throw ZipError("cannot add " + entryName + " to " + archive_.string() + ": " + LibzipMessage(handle_));
    auto entry = static_cast<zip_uint64_t>(index);
    // Unpacked files are nobody else's to write, whoever unpacks them.
    if (zip_file_set_mtime(handle_, entry, kFixedEntryTime, 0) != 0 ||
        zip_file_set_external_attributes(handle_, entry, 0, ZIP_OPSYS_UNIX, unixMode << 16) != 0) {
        throw ZipError("cannot stamp " + entryName + ": " + LibzipMessage(handle_));
    }
}

void ZipWriter::AddFile(const std::string& entryName, const std::filesystem::path& source) {
    TRACE_FUNCTION();
    zip_source_t* data = zip_source_file(handle_, source.c_str(), 0, -1);
    if (!data) throw ZipError("cannot read " + source.string() + ": " + LibzipMessage(handle_));
    zip_int64_t index = zip_file_add(handle_, entryName.c_str(), data, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    // libzip takes over the source only when the add succeeds; after a failure it must be freed
    // here, before Stamp() throws.
    if (index < 0) zip_source_free(data);
    Stamp(index, entryName, kFileMode);
}

void ZipWriter::AddBytes(const std::string& entryName, std::string bytes) {
    TRACE_FUNCTION();
    // libzip reads the buffer only in Commit() and frees it with free().
    void* copy = std::malloc(bytes.empty() ? 1 : bytes.size());
    // An empty entry asks for one byte because malloc(0) may return null, which would look like
    // lack of memory here.
    if (!copy) throw ZipError("out of memory for " + entryName);
    std::memcpy(copy, bytes.data(), bytes.size());
    // The final 1 hands the buffer to the source, so a direct free(copy) is right only when no
    // source was made.
    zip_source_t* data = zip_source_buffer(handle_, copy, bytes.size(), 1);
    if (!data) {
        std::free(copy);
        throw ZipError("cannot add " + entryName + ": " + LibzipMessage(handle_));
    }
    zip_int64_t index = zip_file_add(handle_, entryName.c_str(), data, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (index < 0) zip_source_free(data);
    Stamp(index, entryName, kFileMode);
}

void ZipWriter::AddFolder(const std::string& entryName) {
    TRACE_FUNCTION();
    // There is no overwrite flag here: adding a folder twice ends in ZipError, while a repeated
    // file name replaces the earlier entry.
    Stamp(zip_dir_add(handle_, entryName.c_str(), ZIP_FL_ENC_UTF_8), entryName, kFolderMode);
}

void ZipWriter::Commit(const std::function<void(double share)>& progress) {
    TRACE_FUNCTION();
    // The callback gets the address of progress, which stays valid because zip_close() runs it
    // before this method returns.
    if (progress) {
        // A hundredth is fine enough for a line per tenth.
        zip_register_progress_callback_with_state(
            handle_, 0.01,
            [](zip*, double share, void* state) { (*static_cast<const std::function<void(double)>*>(state))(share); },
            nullptr, const_cast<std::function<void(double)>*>(&progress));
    }
    if (zip_close(handle_) != 0) {
        // A failed zip_close() leaves the handle open and owning its error text, so the message is
        // copied before the discard.
        std::string message = LibzipMessage(handle_);
        zip_discard(handle_);
        handle_ = nullptr;
        platform::ClearReadOnlyAndDelete(partial_);
        throw ZipError("cannot write " + archive_.string() + ": " + message);
    }
    // A successful zip_close() has already freed the handle; clearing it keeps the destructor from
    // discarding it again.
    handle_ = nullptr;
    if (!platform::ReplaceFileDurably(partial_, archive_)) {
        platform::ClearReadOnlyAndDelete(partial_);
        throw ZipError("cannot move " + partial_.string() + " to " + archive_.string());
    }
}

void WriteSingleEntryZip(const std::filesystem::path& archive, const std::string& entryName,
                         const std::filesystem::path& source, const std::function<void(double share)>& progress) {
    TRACE_FUNCTION();
    ZipWriter writer(archive);
    writer.AddFile(entryName, source);
    writer.Commit(progress);
}

}  // namespace launcher::publish
