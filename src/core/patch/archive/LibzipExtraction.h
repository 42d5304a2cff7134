#pragma once
#include <filesystem>

#include "core/patch/archive/ExtractionOutcome.h"
#include "core/patch/archive/ZipExtraction.h"

namespace launcher {

// The primary way patch and resource archives are unpacked: every entry of
// `archive` is written below `destination` through libzip, creating the
// folders an entry needs. Entries whose names would leave the destination
// (absolute, drive letter, "..") or that `accept` refuses are skipped.
// Every written entry is checked against its declared size (never more is
// written) and CRC-32; an entry that fails is named on standard error, its
// file is deleted and the next entry follows. The outcome names the first
// failure; kNotOpened when libzip cannot open the archive.
[[nodiscard]] ExtractionOutcome ExtractWithLibzip(const std::filesystem::path& archive,
                                                  const std::filesystem::path& destination,
                                                  const EntryFilter& accept = {});

}  // namespace launcher
