#pragma once
// One entry of an archive unpacked while it downloads, as its local header
// describes it, and the check that the archive's central directory, read
// once the whole archive is there, lists exactly the entries unpacked.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/patch/archive/ZipRecords.h"

namespace launcher {

struct FollowedEntry {
    std::uint64_t offset = 0;  // of its local header
    zip_records::LocalHeader header;
    std::string storedName;  // the name's bytes as the archive holds them
    std::filesystem::path target;

    std::uint64_t DataOffset() const { return offset + header.RecordSize(); }
    std::uint64_t End() const { return DataOffset() + header.packedSize; }
};

// True when both our reader's view and libzip's of the central directory
// list `entries`, no more, in this order, with their methods, flags, sizes,
// CRC-32s, names and local header offsets, the directory beginning right
// after the last entry's data. Then ExtractZip would write the same bytes to
// the same files. Else false, with the first disagreement in `why`.
bool DirectoryListsExactly(const std::filesystem::path& archive, const std::vector<FollowedEntry>& entries,
                           std::string& why);

}  // namespace launcher
