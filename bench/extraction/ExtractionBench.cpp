// Extraction speed against unzip, measured in one run on one archive:
// 256 MiB in 16 MiB incompressible files, 16 MiB text-like files and 32 KiB
// small files, packed by zip. Each way is timed twice (best kept); the goal is
// the fallback reader within 1.2 x unzip. Data lives under /tmp and is removed.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/patch/archive/ZipExtraction.h"
#include "core/patch/archive/ZipReader.h"
#include "platform/FileSystem.h"

namespace {

namespace fs = std::filesystem;
using namespace launcher;

// Builds a tree of generated files, packs it once with the zip command, and times three extractors
// on that one archive. Each Way holds an extractor with its best time and the bytes it left
// behind; main runs them in turn for kRounds rounds into a fresh folder. A failed extraction or a
// tree of the wrong size turns the exit status to 1, while missing the speed goal only shows in
// the printed ratio. The zip and unzip commands must be installed.
constexpr std::size_t kMiB = 1 << 20;
constexpr int kNoiseFiles = 10;
constexpr int kTextFiles = 5;
constexpr int kSmallFiles = 512;
constexpr std::size_t kLargeFileSize = 16 * kMiB;
constexpr std::size_t kSmallFileSize = 32 * 1024;
constexpr int kRounds = 2;

// A xorshift generator, repeatable for a given seed. Its state must not be zero, since shifts and
// xors would then yield zero forever; the + 1 covers seed 0, and the multiplier spreads the small,
// neighbouring seeds used here.
class Noise {
public:
    explicit Noise(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ULL + 1) {}
    std::uint64_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return state_;
    }

private:
    std::uint64_t state_;
};

// The size must be a multiple of 8, because the buffer holds whole 64-bit words while the write
// takes the size as given. Both sizes in use are: 32 KiB makes 4096 words.
void WriteNoise(const fs::path& path, std::size_t size, std::uint64_t seed) {
    Noise noise(seed);
    std::vector<std::uint64_t> words(size / sizeof(std::uint64_t));
    for (auto& word : words) word = noise.next();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(words.data()), static_cast<std::streamsize>(size));
}

// Words from a small vocabulary with numbers mixed in: deflate shrinks it to
// roughly a third, like configuration and script files.
void WriteText(const fs::path& path, std::size_t size, std::uint64_t seed) {
    static const char* kWords[] = {"texture", "model", "sound", "shader", "quest", "npc", "item", "map",
                                   "level",   "spawn", "=",     "{",      "}",     ";",   "true", "false"};
    Noise noise(seed);
    std::string text;
    text.reserve(size + 64);
    while (text.size() < size) {
        // Separate bits of one random value make each choice: the low four pick the word, bits 8
        // and 9 add a number one time in four, and bits 16 and up supply it. For example, 0x50003
        // gives "shader 5" and a line break.
        std::uint64_t r = noise.next();
        text += kWords[r % 16];
        text += ' ';
        if ((r >> 8) % 4 == 0) text += std::to_string((r >> 16) % 100000) + "\n";
    }
    // The last word or number may overshoot, so the text is cut to the exact size, even in
    // mid-word.
    text.resize(size);
    std::ofstream(path, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
}

// The seed ranges (1 to 10, 100 to 104, 1000 to 1511) do not overlap, so each file gets a seed of
// its own. Small files alternate between text and noise.
void MakeSource(const fs::path& source) {
    fs::create_directories(source / "data");
    fs::create_directories(source / "text");
    fs::create_directories(source / "small");
    for (int i = 0; i < kNoiseFiles; ++i)
        WriteNoise(source / "data" / ("pack" + std::to_string(i) + ".bin"), kLargeFileSize, i + 1);
    for (int i = 0; i < kTextFiles; ++i)
        WriteText(source / "text" / ("script" + std::to_string(i) + ".txt"), kLargeFileSize, i + 100);
    for (int i = 0; i < kSmallFiles; ++i) {
        const fs::path path = source / "small" / ("file" + std::to_string(i) + (i % 2 ? ".bin" : ".txt"));
        if (i % 2) {
            WriteNoise(path, kSmallFileSize, i + 1000);
        } else {
            WriteText(path, kSmallFileSize, i + 1000);
        }
    }
}

std::uint64_t TreeBytes(const fs::path& root) {
    std::uint64_t total = 0;
    for (const auto& item : fs::recursive_directory_iterator(root)) {
        if (item.is_regular_file()) total += item.file_size();
    }
    return total;
}

bool ExtractWithReaderOnly(const fs::path& archive, const fs::path& destination) {
    auto reader = ZipReader::open(archive);
    if (!reader) return false;
    ZipEntryInfo info;
    // Any status but kZipOk from entryAt ends the loop, and the function still returns true.
    // Entries lost that way show up in main's comparison of sizes.
    for (std::int32_t index = 0; reader->entryAt(index, info) == kZipOk; ++index) {
        auto target = platform::JoinInside(destination, "", info.name);
        // An entry for which JoinInside gives no path is skipped without failing the extraction.
        if (!target) continue;
        if (info.IsFolder()) {
            fs::create_directories(*target);
        } else if (reader->extractEntry(index, *target, [](std::uint32_t, bool&) {}) != kZipOk) {
            return false;
        }
    }
    return true;
}

void IgnoreProgress(std::uint32_t, bool&) {}

double Seconds(const std::function<void()>& work) {
    auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Way {
    const char* name;
    std::function<void(const fs::path& out)> extract;
    // Starts far above any real time, so that the first round always replaces it.
    double best = 1e9;
    std::uint64_t bytes = 0;
};

}  // namespace

int main() {
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array.
    char pattern[] = "/tmp/extraction-bench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path work = pattern;
    const fs::path source = work / "source";
    const fs::path archive = work / "archive.zip";
    int status = 0;

    std::printf("making %zu MiB of files and packing them with zip...\n",
                (kNoiseFiles + kTextFiles) * kLargeFileSize / kMiB + kSmallFiles * kSmallFileSize / kMiB);
    MakeSource(source);
    const std::string zipCommand =
        "cd '" + source.string() + "' && zip -q -r '" + archive.string() + "' data text small";
    if (std::system(zipCommand.c_str()) != 0) {
        std::fprintf(stderr, "zip failed\n");
        fs::remove_all(work);
        return 1;
    }
    // Measured before the source is deleted, as this is the size every extracted tree is checked
    // against.
    const std::uint64_t sourceBytes = TreeBytes(source);
    fs::remove_all(source);
    std::printf("archive: %.1f MB packed, %.1f MiB unpacked\n", static_cast<double>(fs::file_size(archive)) / 1e6,
                static_cast<double>(sourceBytes) / kMiB);

    // The order matters: the results below take the fallback from index 1 and unzip from index 2.
    std::vector<Way> ways = {
        {"primary (ExtractZip, libzip)",
         [&](const fs::path& out) {
             // Nobody to ask: a trouble gives up and shows as a failed extraction.
             const ArchiveTroubleHandler nobodyToAsk;
             if (!ExtractZip(archive, out, IgnoreProgress, nobodyToAsk)) status = 1;
         }},
        {"fallback (ZipReader)",
         [&](const fs::path& out) {
             if (!ExtractWithReaderOnly(archive, out)) status = 1;
         }},
        {"unzip -o -q",
         [&](const fs::path& out) {
             const std::string command = "unzip -o -q '" + archive.string() + "' -d '" + out.string() + "'";
             if (std::system(command.c_str()) != 0) status = 1;
         }},
    };
    for (int round = 0; round < kRounds; ++round) {
        for (Way& way : ways) {
            const fs::path out = work / "out";
            fs::create_directories(out);
            // Only the extraction is timed; making, measuring and removing the output folder stay
            // outside. Removing it after each turn makes every extractor start from an empty
            // folder.
            way.best = std::min(way.best, Seconds([&] { way.extract(out); }));
            way.bytes = TreeBytes(out);
            fs::remove_all(out);
        }
    }

    const double unzipSeconds = ways[2].best;
    for (const Way& way : ways) {
        // With 256 MiB unpacked, a best time of 0.5 s against 0.4 s for unzip prints 512.0 MiB/s
        // and 1.25 x unzip.
        std::printf("%-30s %7.3f s  %8.1f MiB/s  %.2f x unzip%s\n", way.name, way.best,
                    static_cast<double>(way.bytes) / kMiB / way.best, way.best / unzipSeconds,
                    way.bytes == sourceBytes ? "" : "  (OUTPUT SIZE DIFFERS)");
        if (way.bytes != sourceBytes) status = 1;
    }
    std::printf("goal: fallback within 1.2 x unzip -> ratio %.2f\n", ways[1].best / unzipSeconds);
    fs::remove_all(work);
    return status;
}
