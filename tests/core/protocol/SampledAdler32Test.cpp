/*
 * Checks SampledAdler32 on real files against a plain reference that sums the same windows from
 * memory with libdeflate. Each run also adds up the progress callback's byte counts, so a test can
 * check both the checksum and the reported total. Stopping from the callback and a missing file
 * are covered at the end.
 */
#include <libdeflate.h>

#include <gtest/gtest.h>

#include "core/protocol/SampledAdler32.h"
#include "support/RandomBytes.h"
#include "support/TempDir.h"

namespace launcher {
namespace {

using testing::RandomBytes;
using testing::TempDir;
using testing::WriteFile;

// The windows [k(F+V), k(F+V)+F) summed from seed 0, as the server computes them.
std::uint32_t Reference(const std::string& data, std::size_t fill, std::size_t gap) {
    // Starts from 0, not from Adler-32's usual 1, so empty data gives 0.
    std::uint32_t adler = 0;
    for (std::size_t start = 0; start < data.size(); start += fill + gap) {
        // The last window is cut at the end of the data.
        std::size_t length = std::min(fill, data.size() - start);
        adler = libdeflate_adler32(adler, data.data() + start, length);
    }
    return adler;
}

struct Outcome {
    SampledAdler32Result result;
    std::uint64_t reported = 0;
};

// Never sets the stop flag, so the run goes on to the end or to a failure.
Outcome Checksum(const std::filesystem::path& path, std::int32_t fill, std::int32_t gap, std::uint32_t chunk) {
    Outcome run;
    run.result = SampledAdler32(path, 0, fill, gap, chunk, [&](std::uint32_t bytes, bool&) { run.reported += bytes; });
    return run;
}

TEST(SampledAdler32Test, SumsOneWindowPerStretchAndReportsEveryByte) {
    TempDir dir;
    constexpr std::int32_t kMiB = 1 << 20;
    struct Case {
        std::size_t size;
        std::uint32_t chunk;
        std::int32_t fill = 1000, gap = 3000;
    };
    // The last ones: windows that take several reads, ending inside one.
    const Case cases[] = {{0, 512},
                          {1, 512},
                          {999, 512},
                          {1000, 4096},
                          {4001, 512},
                          {4000, 300},
                          {10000, 512},
                          {12345, 4096},
                          {9 * kMiB + 11, 4096, 3 * kMiB + 5, kMiB + 3},
                          {5 * kMiB, 3000, 2 * kMiB + 1, 7}};
    for (const Case& c : cases) {
        std::string data = RandomBytes(c.size, static_cast<unsigned>(c.size));
        WriteFile(dir / "pack.so", data);
        Outcome run = Checksum(dir / "pack.so", c.fill, c.gap, c.chunk);
        ASSERT_TRUE(run.result.ok) << c.size;
        EXPECT_EQ(run.result.adler, Reference(data, static_cast<std::size_t>(c.fill), static_cast<std::size_t>(c.gap)))
            << c.size;
        // Progress covers the skipped gaps too, not only the summed bytes.
        EXPECT_EQ(run.reported, c.size) << c.size;
    }
}

TEST(SampledAdler32Test, EmptyFileIsZeroAndFPlusVPlusOneSumsTheExtraByte) {
    TempDir dir;
    WriteFile(dir / "empty.so", "");
    EXPECT_EQ(Checksum(dir / "empty.so", 16, 32, 8).result.adler, 0u);

    std::string data = RandomBytes(16 + 32 + 1, 7);
    WriteFile(dir / "pack.so", data);
    // 49 bytes: the window 0 to 15, a gap from 16 to 47, then the single byte at 48.
    std::uint32_t expected = libdeflate_adler32(libdeflate_adler32(0, data.data(), 16), data.data() + 48, 1);
    EXPECT_EQ(Checksum(dir / "pack.so", 16, 32, 8).result.adler, expected);
}

// 5000 bytes in chunks of 64 leave plenty unread when the first callback asks to stop.
TEST(SampledAdler32Test, StopAndUnreadableFile) {
    TempDir dir;
    WriteFile(dir / "pack.so", RandomBytes(5000, 1));
    SampledAdler32Result stopped =
        SampledAdler32(dir / "pack.so", 0, 100, 100, 64, [](std::uint32_t, bool& stop) { stop = true; });
    EXPECT_TRUE(stopped.stopped);
    EXPECT_FALSE(Checksum(dir / "missing.so", 100, 100, 64).result.ok);
}

}  // namespace
}  // namespace launcher
