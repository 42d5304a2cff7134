#pragma once
#include <cstdint>
#include <optional>

#include "platform/File.h"

namespace launcher {

// The CRC-32 (the ZIP format's, zlib's) of everything in `file`; none when
// it cannot be read to the end.
std::optional<std::uint32_t> FileCrc32(const platform::File& file);

}  // namespace launcher
