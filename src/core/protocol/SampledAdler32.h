#pragma once
// The sampled pack checksum: Adler-32 (seeded with 0) over one window of
// `fill` bytes in every stretch of fill + gap bytes, so that multi-gigabyte
// packs are checked in seconds. Covers [0, F), [F+V, 2F+V), ...; the last
// window may be short.

#include <cstdint>
#include <filesystem>
#include <functional>

#include "core/status/Progress.h"

namespace launcher {

struct SampledAdler32Result {
    bool ok = false;       // false: the file could not be opened or read
    bool stopped = false;  // the progress callback asked to stop
    std::uint32_t adler = 0;
};

// Reads are whole multiples of `chunk` (the volume's block size) up to a MiB,
// or the window when it is shorter; skipped bytes count as processed for the
// progress. Memory use is at most one window, whatever the file size.
SampledAdler32Result SampledAdler32(const std::filesystem::path& path, std::uint32_t adler, std::int32_t fill,
                                    std::int32_t gap, std::uint32_t chunk, const ProgressCallback& progress);

}  // namespace launcher
