// Decoding speed and memory of PatchFile against `xdelta3 -d` on the same
// delta, for two pack sizes. Each decode runs in a child process so that its
// peak resident size can be read from wait4; the best of three runs counts.
//
//   vcdiff_bench [MiB ...]          default: 64 256
//   vcdiff_bench --decode SOURCE DELTA TARGET   (the child's side)

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/patch/vcdiff/PatchFile.h"
#include "core/trace/ErrorReport.h"

// For each size, BenchOneSize generates a source and target pair, has xdelta3 encode one delta,
// runs the two decoders on it in turn and compares their outputs with the target before printing
// figures. For its own decodes the program starts itself again: main hands a `--decode` call to
// DecodeInChild, and Run turns the child's exit status into RunResult::ok. Parent and child share
// nothing but the files in a temporary directory.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// The defaults describe a program that could not be started or waited for: Run returns them
// unchanged then.
struct RunResult {
    bool ok = false;
    double seconds = 0;
    long peakKiB = 0;
};

// Blocks until the program ends. The first argument is the program, looked up on PATH when it
// holds no slash, so the list must not be empty.
RunResult Run(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    // The pointers borrow the strings' own buffers, so `arguments` must stay unchanged until the
    // spawn.
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // Taken before the spawn, so process start-up counts in the time of both decoders.
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return {};
    int status = 0;
    struct rusage usage {};
    // wait4 reports the usage of this one child; getrusage with RUSAGE_CHILDREN would give the
    // largest peak among all children waited for so far.
    if (wait4(child, &status, 0, &usage) != child) return {};
    RunResult result;
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A child killed by a signal has no exit status and counts as failed.
    result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    // Linux gives ru_maxrss in KiB.
    result.peakKiB = usage.ru_maxrss;
    return result;
}

// xorshift: fast enough that making the data does not dominate the run.
struct Random {
    // Must not start at zero: shifts and xors of zero give zero for ever.
    std::uint64_t state;
    std::uint64_t Next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
    // Gives 0 to n - 1; n must not be 0.
    std::size_t Below(std::size_t n) { return static_cast<std::size_t>(Next() % n); }
};

void FillRandom(Random& random, char* out, std::size_t n) {
    for (std::size_t i = 0; i < n; i += 8) {
        const std::uint64_t value = random.Next();
        // The last copy is cut to what is left: with n = 13 the second one takes 5 bytes.
        std::memcpy(out + i, &value, std::min<std::size_t>(8, n - i));
    }
}

// Pack-like content: blocks of noise (compressed assets) between blocks of
// structured records (tables, text).
void FillBlock(Random& random, std::vector<char>& block) {
    static const char* const kWords[] = {"mesh ",  "texture ", "sound ", "npc_",  "item_", "quest ",
                                         "level ", "0x1F ",    "\n",     "name=", "id=",   "hp=100 "};
    if (random.Below(3) == 0) {
        FillRandom(random, block.data(), block.size());
        return;
    }
    std::size_t at = 0;
    while (at < block.size()) {
        const char* word = kWords[random.Below(sizeof(kWords) / sizeof(kWords[0]))];
        // The last word is cut at the block's end: with 3 bytes left, "mesh " adds "mes".
        const std::size_t n = std::min(std::strlen(word), block.size() - at);
        std::memcpy(block.data() + at, word, n);
        at += n;
    }
}

// Source and target side by side, 1 MiB at a time; the target gets a few
// scattered edits per block: replaced stretches, insertions, deletions.
void MakePack(const fs::path& source, const fs::path& target, std::size_t mebibytes) {
    std::ofstream sourceOut(source, std::ios::binary);
    std::ofstream targetOut(target, std::ios::binary);
    // The fixed seed gives every run the same data, and a larger pack begins with the bytes of a
    // smaller one.
    Random random{0x9E3779B97F4A7C15ull};
    std::vector<char> block(1 << 20);
    std::vector<char> edited;
    for (std::size_t b = 0; b < mebibytes; ++b) {
        FillBlock(random, block);
        sourceOut.write(block.data(), static_cast<std::streamsize>(block.size()));
        edited.assign(block.begin(), block.end());
        for (std::size_t edits = random.Below(4); edits > 0; --edits) {
            // The margin of 70000 exceeds the longest edit, 65536 bytes, so `at + length` stays
            // inside. Two earlier deletions leave at least 917504 bytes, so the subtraction cannot
            // wrap.
            const std::size_t at = random.Below(edited.size() - 70000);
            const std::size_t length = 1 + random.Below(65536);
            switch (random.Below(3)) {
            case 0: FillRandom(random, edited.data() + at, length); break;
            case 1: {
                std::vector<char> inserted(length);
                FillRandom(random, inserted.data(), length);
                edited.insert(edited.begin() + static_cast<std::ptrdiff_t>(at), inserted.begin(), inserted.end());
                break;
            }
            default:
                edited.erase(edited.begin() + static_cast<std::ptrdiff_t>(at),
                             edited.begin() + static_cast<std::ptrdiff_t>(at + length));
            }
        }
        targetOut.write(edited.data(), static_cast<std::streamsize>(edited.size()));
    }
}

bool SameFiles(const fs::path& a, const fs::path& b) {
    std::ifstream left(a, std::ios::binary);
    std::ifstream right(b, std::ios::binary);
    std::vector<char> x(1 << 20);
    std::vector<char> y(1 << 20);
    while (left && right) {
        left.read(x.data(), static_cast<std::streamsize>(x.size()));
        right.read(y.data(), static_cast<std::streamsize>(y.size()));
        // The last read comes up short and sets the stream's fail state, yet gcount still tells
        // how many bytes to compare.
        if (left.gcount() != right.gcount() ||
            std::memcmp(x.data(), y.data(), static_cast<std::size_t>(left.gcount())) != 0) {
            return false;
        }
    }
    return !left && !right;
}

int DecodeInChild(const char* source, const char* delta, const char* target) {
    try {
        launcher::PatchFile(source, delta, target, {});
        return 0;
    } catch (const launcher::RaisedError& error) {
        std::fprintf(stderr, "decode failed: error %d\n", error.Code());
        return 1;
    } catch (const std::exception&) {
        std::fprintf(stderr, "decode failed: error %d\n", -1);
        return 1;
    }
}

bool BenchOneSize(const std::string& self, std::size_t mebibytes) {
    // A writable array, because mkdtemp replaces the X's in place.
    char pattern[] = "/tmp/vcdiff-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return false;
    const fs::path dir = pattern;
    const fs::path source = dir / "source";
    const fs::path target = dir / "target";
    const fs::path delta = dir / "delta";
    const fs::path ours = dir / "ours";
    const fs::path theirs = dir / "theirs";

    MakePack(source, target, mebibytes);
    // The options leave out checksums, the application header and secondary compression. The
    // encoding time is not reported.
    const RunResult encode =
        Run({"xdelta3", "-e", "-f", "-n", "-A", "-S", "none", "-s", source.string(), target.string(), delta.string()});
    bool ok = encode.ok;
    RunResult bestOurs;
    RunResult bestTheirs;
    for (int round = 0; ok && round < 3; ++round) {
        // Both write a new file, as a patch does, rather than truncate the last one.
        fs::remove(theirs);
        fs::remove(ours);
        const RunResult x = Run({"xdelta3", "-d", "-f", "-s", source.string(), delta.string(), theirs.string()});
        const RunResult o = Run({self, "--decode", source.string(), delta.string(), ours.string()});
        ok = x.ok && o.ok;
        // Round 0 is taken unconditionally, since no run could beat the default of 0 seconds. The
        // whole result is copied, so the peak printed is that of the fastest run, not the lowest
        // of the three.
        if (round == 0 || x.seconds < bestTheirs.seconds) bestTheirs = x;
        if (round == 0 || o.seconds < bestOurs.seconds) bestOurs = o;
    }
    // Compared after the timed rounds; only the last round's outputs still exist.
    if (ok) ok = SameFiles(ours, target) && SameFiles(theirs, target);
    if (ok) {
        std::printf("%5zu MiB source, %7.1f MiB target, %6.2f MiB delta:\n", mebibytes,
                    static_cast<double>(fs::file_size(target)) / (1 << 20),
                    static_cast<double>(fs::file_size(delta)) / (1 << 20));
        std::printf("  xdelta3 -d   %6.3f s  peak RSS %7.1f MiB\n", bestTheirs.seconds,
                    static_cast<double>(bestTheirs.peakKiB) / 1024);
        std::printf("  PatchFile    %6.3f s  peak RSS %7.1f MiB\n", bestOurs.seconds,
                    static_cast<double>(bestOurs.peakKiB) / 1024);
        // Below 1 PatchFile is faster: 0.5 s against 1.0 s prints 0.50.
        std::printf("  time ratio PatchFile / xdelta3 = %.2f\n", bestOurs.seconds / bestTheirs.seconds);
    } else {
        std::printf("%5zu MiB: a decode failed or gave a different target\n", mebibytes);
    }
    // With an error code, a failed clean-up neither throws nor changes the result.
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "--decode") == 0) return DecodeInChild(argv[2], argv[3], argv[4]);
    // A full path, so that the spawn depends neither on PATH nor on how the program was called.
    const std::string self = fs::canonical("/proc/self/exe").string();
    std::vector<std::size_t> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(std::strtoul(argv[i], nullptr, 10));
    if (sizes.empty()) sizes = {64, 256};
    bool ok = true;
    // The call stands left of `&&` so that a failed size does not keep later ones from running.
    for (std::size_t mebibytes : sizes) ok = BenchOneSize(self, mebibytes) && ok;
    return ok ? 0 : 1;
}
