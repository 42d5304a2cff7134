/*
 * Produces the demo packs from fixed seeds, using integer arithmetic alone so that equal arguments
 * give equal bytes. RandomBytes is the base: NextVersion takes its patches and additions from it,
 * and ResourceFiles builds its binary files with both.
 */
#include "DemoContent.h"

#include <algorithm>

#include "core/trace/CallTrace.h"

namespace launcher::demo {
namespace {

class SplitMix64 {
public:
    explicit SplitMix64(std::uint64_t seed) : state_(seed) {}
    std::uint64_t Next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }

private:
    std::uint64_t state_;
};

}  // namespace

std::string RandomBytes(std::size_t size, std::uint64_t seed) {
    TRACE_FUNCTION();
    SplitMix64 random(seed);
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; i += 8) {
        std::uint64_t word = random.Next();
        // Shifting takes the low byte first whatever the machine's byte order. The last word is
        // cut to fit: 300 bytes take 38 words, the last giving 4 bytes.
        for (std::size_t j = 0; j < 8 && i + j < size; ++j) bytes[i + j] = static_cast<char>(word >> (8 * j));
    }
    return bytes;
}

std::string NextVersion(const std::string& pack, std::uint64_t seed) {
    TRACE_FUNCTION();
    std::string next = pack;
    const std::size_t size = pack.size();
    constexpr std::size_t kEdit = 300;
    // Scattered overwrites; the first lies in the first checksum window.
    for (std::size_t k = 0; k < 8; ++k) {
        // In a pack of 262144 bytes the second edit starts at 32768 + 4321 = 37089. Edits that
        // would run past the end are skipped, so a pack under 400 bytes loses the first one.
        std::size_t at = k == 0 ? 100 : size / 8 * k + 4321 * k;
        if (at + kEdit > next.size()) continue;
        std::string patch = RandomBytes(kEdit, seed + k);
        std::copy(patch.begin(), patch.end(), next.begin() + static_cast<std::ptrdiff_t>(at));
    }
    // An insertion and a removal in the middle.
    std::size_t middle = size / 2;
    next.insert(middle, RandomBytes(4096, seed + 100));
    // The removal lies at three quarters of the old length, counted after the insertion. In total
    // a pack grows by 4096 - 1500 + 777 = 3373 bytes.
    std::size_t removeAt = std::min(next.size(), size / 4 * 3);
    next.erase(removeAt, std::min<std::size_t>(1500, next.size() - removeAt));
    // And something new at the end.
    next += RandomBytes(777, seed + 200);
    return next;
}

std::map<std::string, std::string> ResourceFiles(int version) {
    TRACE_FUNCTION();
    std::map<std::string, std::string> files;
    std::string stone = RandomBytes(256 * 1024, 11);
    if (version == 1) {
        files["readme.txt"] = "Varnel demo resources, version 1.\n";
        files["textures/stone.bin"] = stone;
        files["sounds/old-theme.bin"] = RandomBytes(64 * 1024, 12);
    } else {
        files["readme.txt"] = "Varnel demo resources, version 2: new grass, a brighter stone.\n";
        files["textures/stone.bin"] = NextVersion(stone, 13);
        files["textures/grass.bin"] = RandomBytes(128 * 1024, 14);
    }
    if (version >= 3) {
        files["readme.txt"] = "Varnel demo resources, version 3: greener grass.\n";
        // Works on the grass the branch above has just stored, so version 3 is an edit of version
        // 2's bytes.
        files["textures/grass.bin"] = NextVersion(files["textures/grass.bin"], 15);
    }
    return files;
}

}  // namespace launcher::demo
