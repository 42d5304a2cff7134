// Sampled pack checksum against plain reads of the same windows, warm and
// cold, on a pack of 4 GiB (or the size given in MiB as the first argument).
// Prints times and ratios; asserts nothing about speed.

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/protocol/SampledAdler32.h"

namespace {

// Writes one throwaway pack, then times two ways through its sampled windows: pread calls that do
// nothing with the data, and the launcher's checksum. main sets the state of the page cache before
// each timing, so the order of its calls decides what is measured. PlainReads and Checksum must
// keep using the same window and chunk constants, or the ratios would compare different amounts of
// work.
constexpr std::int32_t kFill = 0x100000;
constexpr std::int32_t kGap = 0xF00000;
constexpr std::uint32_t kChunk = 4096;

using Clock = std::chrono::steady_clock;

void WritePack(const std::filesystem::path& path, std::uint64_t size) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) std::exit(1);
    std::vector<std::uint64_t> block(1 << 17);  // 1 MiB
    // The fixed seed gives the same pack contents on every run, so runs of one size stay
    // comparable.
    std::mt19937_64 random(42);
    for (std::uint64_t written = 0; written < size; written += block.size() * 8) {
        for (auto& word : block) word = random();
        if (::write(fd, block.data(), block.size() * 8) < 0) std::exit(1);
    }
    ::fsync(fd);
    ::close(fd);
}

// The sync comes first because POSIX_FADV_DONTNEED does not drop dirty pages. Offset 0 with length
// 0 covers the whole file.
void DropFromCache(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY);
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

// The same windows in the same chunks, without summing them.
std::uint64_t PlainReads(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY);
    off_t length = ::lseek(fd, 0, SEEK_END);
    std::vector<unsigned char> buffer(kChunk);
    std::uint64_t total = 0;
    // A window starts every 16 MiB (0x100000 + 0xF00000), so a 4096 MiB pack has 256 windows of 1
    // MiB, read in 65536 chunks. The last window is cut at the end of the file.
    for (off_t start = 0; start < length; start += kFill + kGap) {
        off_t end = std::min<off_t>(length, start + kFill);
        for (off_t at = start; at < end; at += kChunk) {
            ssize_t n = ::pread(fd, buffer.data(), std::min<off_t>(kChunk, end - at), at);
            if (n <= 0) break;
            total += buffer[0];
        }
    }
    ::close(fd);
    return total;
}

template <typename F>
double Seconds(F&& work) {
    auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double Checksum(const std::filesystem::path& path) {
    return Seconds([&] {
        auto result = launcher::SampledAdler32(path, 0, kFill, kGap, kChunk, {});
        if (!result.ok) std::exit(1);
    });
}

}  // namespace

int main(int argc, char** argv) {
    std::uint64_t mebibytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 4096;
    auto path = std::filesystem::temp_directory_path() / "launcher-adler-bench.so";
    std::printf("writing a %llu MiB pack...\n", static_cast<unsigned long long>(mebibytes));
    WritePack(path, mebibytes << 20);

    // Warm: every sampled window in the page cache.
    PlainReads(path);
    double warmPlain = Seconds([&] { PlainReads(path); });
    double warmSum = Checksum(path);

    DropFromCache(path);
    double coldPlain = Seconds([&] { PlainReads(path); });
    // The plain reads just timed brought the windows back into the cache, so they must be dropped
    // again before the checksum is timed.
    DropFromCache(path);
    double coldSum = Checksum(path);

    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("warm: checksum %.3f s, plain reads %.3f s, ratio %.2f (goal <= 1.5)\n", warmSum, warmPlain,
                warmSum / warmPlain);
    std::printf("cold: checksum %.3f s, plain reads %.3f s, ratio %.2f (goal <= 1.1)\n", coldSum, coldPlain,
                coldSum / coldPlain);
    std::printf("peak RSS: %ld KiB (one read chunk, whatever the pack size)\n", usage.ru_maxrss);
    std::filesystem::remove(path);
    return 0;
}
