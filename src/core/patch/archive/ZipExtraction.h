#pragma once
// The two archive operations of the patch and resource stages.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "core/patch/archive/ArchiveTrouble.h"
#include "core/patch/archive/ExtractionOutcome.h"
#include "core/status/Progress.h"

namespace launcher {

// The sum of the unpacked sizes of the archive's entries, read with our ZIP
// reader. The sum stops at the first entry that cannot be read. When the
// archive cannot be opened `onTrouble` hears kSizeArchiveOpen: kRetry opens it
// again, kExit gives -1, kGiveUp gives 0.
std::int64_t GetZippedSize(const std::filesystem::path& archive, const ArchiveTroubleHandler& onTrouble);

// Unpacks `archive` into `destination`. libzip is tried first; it reports no
// progress and writes every entry, creating the folders it needs. When libzip
// cannot open the archive `onTrouble` hears kLibzipOpen, and unless it answers
// kExit our ZIP reader takes over: it reports every written piece to
// `progress` (which may stop it), leaves files whose size and CRC-32 are
// already right alone and creates folders only from the archive's folder
// entries. While the reader cannot open the archive (kReaderOpen) or write an
// entry (kEntryExtract), kRetry tries again and kGiveUp ends as kFailed.
// kExit to any trouble gives kCanceled.
// Entries whose names would leave `destination` are never written on either
// path. `accept` (when given) sees every entry name with "/" separators;
// entries it refuses are skipped with a line on standard error.
//
// On both paths every written entry is checked against its declared size
// (nothing past it is ever written) and its CRC-32. An entry that cannot be
// written whole makes the outcome kFailed, naming the entry and the reason,
// and its file is deleted so that no later step mistakes it for a finished
// one. So is a damaged directory, and an archive neither reader can open.
using EntryFilter = std::function<bool(const std::string& name)>;

[[nodiscard]] ExtractionOutcome ExtractZip(const std::filesystem::path& archive,
                                           const std::filesystem::path& destination, const ProgressCallback& progress,
                                           const ArchiveTroubleHandler& onTrouble, const EntryFilter& accept = {});

// The filter that keeps an archive to one folder: names must start with
// `prefix` ("packs/res/"); either separator counts.
EntryFilter OnlyBelow(std::string prefix);

}  // namespace launcher
