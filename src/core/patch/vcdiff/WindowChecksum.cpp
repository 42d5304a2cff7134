#include "core/patch/vcdiff/WindowChecksum.h"

#include <libdeflate.h>

#include "core/trace/CallTrace.h"

namespace launcher::vcdiff {

std::uint32_t WindowAdler32(ChecksumKind kind, const char* data, std::size_t length) {
    TRACE_FUNCTION();
    const std::uint32_t seed = kind == ChecksumKind::kVarintSeed0 ? 0 : 1;
    // libdeflate answers a null buffer with 1 whatever the seed; an empty
    // window keeps the seed.
    if (length == 0) return seed;
    return libdeflate_adler32(seed, data, length);
}

}  // namespace launcher::vcdiff
