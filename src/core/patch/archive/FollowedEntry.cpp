/*
 * Compares the central directory of a whole archive with a list of entries already unpacked from
 * their local headers. DirectoryListsExactly refuses an empty list, then asks two readers in turn:
 * a raw walk over the records, and libzip. Both must agree on count, order, sizes, methods,
 * CRC-32s and names; the raw walk also compares flags, header offsets and the directory's own
 * bounds. The first check that fails puts its reason in `why` and ends the comparison, so libzip
 * is asked only about an archive that passed the raw walk.
 */
#include "core/patch/archive/FollowedEntry.h"

#include <zip.h>

#include <memory>
#include <optional>

#include "core/patch/archive/ArchiveFile.h"
#include "core/trace/CallTrace.h"
#include "platform/FileSystem.h"

namespace launcher {
namespace {

namespace fs = std::filesystem;
using namespace zip_records;

// Lets a failing check set the reason and return false in one statement.
bool Disagree(std::string& why, const std::string& what) {
    TRACE_FUNCTION();
    why = what;
    return false;
}

// Of the name only the length is compared here; the caller reads its bytes, which follow the fixed
// part of the record.
bool SameAsLocal(const CentralHeader& central, const FollowedEntry& entry) {
    TRACE_FUNCTION();
    const LocalHeader& local = entry.header;
    return central.localHeaderOffset == entry.offset && central.flags == local.flags &&
           central.method == local.method && central.crc32 == local.crc32 && central.packedSize == local.packedSize &&
           central.unpackedSize == local.unpackedSize && central.nameLength == entry.storedName.size();
}

// Our reader's view: the end record and every central header, read as raw
// records, so that nothing is left to interpretation.
bool OurDirectoryAgrees(const fs::path& path, const std::vector<FollowedEntry>& entries, std::string& why) {
    TRACE_FUNCTION();
    std::optional<ArchiveFile> file = ArchiveFile::Open(path);
    if (!file) return Disagree(why, "the archive cannot be opened again");
    std::optional<EndRecord> end = FindEndRecord(*file);
    if (!end) return Disagree(why, "no end record");
    // back() needs at least one entry, which DirectoryListsExactly has made certain before
    // calling.
    const std::uint64_t start = entries.back().End();
    // The directory must fill the space between the last entry and the end record: if the entries
    // end at 1000 and the directory is 200 bytes long, the end record has to sit at 1200.
    if (end->diskNumber != 0 || end->centralDirectoryDisk != 0 || end->entriesOnDisk != entries.size() ||
        end->totalEntries != entries.size() || end->centralDirectoryOffset != start ||
        std::uint64_t{end->centralDirectorySize} + start != end->position) {
        return Disagree(why, "the end record does not describe the entries unpacked");
    }
    std::uint64_t at = start;
    for (const FollowedEntry& entry : entries) {
        std::uint8_t bytes[kCentralHeaderSize];
        if (!file->ReadAt(at, bytes, sizeof bytes)) return Disagree(why, "a directory record cannot be read");
        std::optional<CentralHeader> header = DecodeCentralHeader(bytes);
        if (!header || !SameAsLocal(*header, entry)) {
            return Disagree(why, "the directory record of " + entry.storedName + " differs from its local header");
        }
        // SameAsLocal has matched the name lengths already, so this many bytes are exactly the
        // directory's name.
        std::string name(entry.storedName.size(), '\0');
        if (!file->ReadAt(at + kCentralHeaderSize, name.data(), name.size()) || name != entry.storedName) {
            return Disagree(why, "the directory names " + entry.storedName + " otherwise");
        }
        at += header->RecordSize();
    }
    // Landing exactly on the end record shows that the matched records fill the directory; further
    // bytes would leave `at` short of it.
    if (at != end->position) return Disagree(why, "the directory holds more than its records");
    return true;
}

struct ArchiveCloser {
    // zip_discard closes without writing anything back, which suits an archive opened only for
    // reading.
    void operator()(zip_t* archive) const { zip_discard(archive); }
};

// libzip's view, the one ExtractZip unpacks by: it must open the archive and
// find each entry where we found it.
bool LibzipAgrees(const fs::path& path, const std::vector<FollowedEntry>& entries, std::string& why) {
    TRACE_FUNCTION();
    int error = 0;
    std::unique_ptr<zip_t, ArchiveCloser> archive(zip_open(platform::Utf8Of(path).c_str(), ZIP_RDONLY, &error));
    if (!archive) return Disagree(why, "libzip cannot open the archive");
    if (zip_get_num_entries(archive.get(), 0) != static_cast<zip_int64_t>(entries.size())) {
        return Disagree(why, "libzip counts other entries");
    }
    // libzip marks in `valid` which fields it filled in; one without its bit must not be compared.
    constexpr zip_uint64_t kNeeded =
        ZIP_STAT_NAME | ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD;
    for (std::size_t index = 0; index < entries.size(); ++index) {
        const FollowedEntry& entry = entries[index];
        zip_stat_t stat;
        zip_stat_init(&stat);
        // The name lookup must lead back to the same index. Two entries with one name cannot both
        // pass, since the lookup gives a single index for both.
        if (zip_stat_index(archive.get(), index, 0, &stat) != 0 || (stat.valid & kNeeded) != kNeeded ||
            entry.storedName != stat.name || stat.size != entry.header.unpackedSize ||
            stat.comp_size != entry.header.packedSize || stat.crc != entry.header.crc32 ||
            stat.comp_method != entry.header.method ||
            zip_name_locate(archive.get(), stat.name, 0) != static_cast<zip_int64_t>(index)) {
            return Disagree(why, "libzip sees " + entry.storedName + " otherwise");
        }
    }
    return true;
}

}  // namespace

bool DirectoryListsExactly(const fs::path& archive, const std::vector<FollowedEntry>& entries, std::string& why) {
    TRACE_FUNCTION();
    if (entries.empty()) return Disagree(why, "no entry was unpacked");
    return OurDirectoryAgrees(archive, entries, why) && LibzipAgrees(archive, entries, why);
}

}  // namespace launcher
