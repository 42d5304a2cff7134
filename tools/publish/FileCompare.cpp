/*
 * Compares two files piece by piece, after their sizes have ruled out the cheap cases, so that
 * large packs need only two buffers of 1 MiB.
 */
#include "FileCompare.h"

#include <algorithm>
#include <fstream>
#include <vector>

#include "core/trace/CallTrace.h"
#include "platform/FileSystem.h"

namespace launcher::publish {

bool SameFileContents(const std::filesystem::path& first, const std::filesystem::path& second) {
    TRACE_FUNCTION();
    auto firstSize = platform::FileSize(first);
    auto secondSize = platform::FileSize(second);
    if (!firstSize || !secondSize || *firstSize != *secondSize) return false;
    std::ifstream a(first, std::ios::binary);
    std::ifstream b(second, std::ios::binary);
    if (!a || !b) return false;
    constexpr std::size_t kPiece = 1 << 20;
    std::vector<char> left(kPiece), right(kPiece);
    for (;;) {
        a.read(left.data(), kPiece);
        b.read(right.data(), kPiece);
        if (a.gcount() != b.gcount()) return false;
        auto count = static_cast<std::size_t>(a.gcount());
        // Both files ended together without a difference. A read error also yields no bytes, so
        // bad() tells it from a true end. Two empty files are equal.
        if (count == 0) return !a.bad() && !b.bad();
        if (!std::equal(left.begin(), left.begin() + static_cast<std::ptrdiff_t>(count), right.begin())) return false;
    }
}

}  // namespace launcher::publish
