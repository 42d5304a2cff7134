#pragma once
#include <filesystem>

#include "core/patch/archive/ZipExtraction.h"

namespace launcher {

// The primary way patch and resource archives are unpacked: every entry of
// `archive` is written below `destination` through libzip, creating the
// folders an entry needs. Entries whose names would leave the destination
// (absolute, drive letter, "..") are skipped. Problems with one entry are
// written to the standard error stream and the next entry follows.
// Returns false only when libzip cannot open the archive.
bool ExtractWithLibzip(const std::filesystem::path& archive, const std::filesystem::path& destination,
                       const EntryFilter& accept = {});

}  // namespace launcher
