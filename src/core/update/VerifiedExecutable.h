#pragma once
// The launcher updater and the client executable are downloaded, checked
// against the signed release (role, size, digest, version), and only then
// kept or run.

#include <cstdint>
#include <filesystem>
#include <string>

#include "core/update/UpdateRun.h"

namespace launcher {

// The bytes of one executable's download, for the progress.
struct ByteCount {
    std::uint64_t total = 0;
    std::uint64_t done = 0;
};

// Downloads the executable at `url` beside `destination` and renames it over
// the destination once verified, so a failed or refused download never costs
// the old file. `stateCode` is published with the progress; `sizeKey` is
// raised when the server gives no size, `contentKey` when the release does
// not vouch for the file.
void DownloadVerifiedExecutable(UpdateRun& run, const std::string& url, const std::filesystem::path& destination,
                                int stateCode, ReleaseRole role, const std::string& sizeKey,
                                const std::string& contentKey, ByteCount& bytes);

}  // namespace launcher
