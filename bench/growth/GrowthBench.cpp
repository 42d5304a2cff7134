// What the launcher's checks cost as the game grows, against plain reads of
// the same bytes measured in the same run, from one nginx on 127.0.0.1:
//
//   games       N packs of the same size (8, 16 and 32 by default) and the
//               resources pack, published with the newest release changing
//               one pack; the installation is current but for that pack;
//   current     a normal run over the current installation, which changes
//               nothing, against reading the windows its sampled checksum
//               reads (warm cache);
//   verify      a --verify run over it, against reading every pack once and
//               against sha256sum of every pack (warm cache);
//   patch       a normal run that patches the one changed pack, against the
//               windows read + xdelta3 -d of the same delta + sync;
//   growth      each of them per pack and per pack added from 8 to 32: a
//               cost that grows linearly keeps its per-pack figure;
//   memory      a big pack patched through a small delta: the launcher's
//               peak memory against that of the patch of one small pack, a
//               ratio near 1 when memory stays flat. 4095 MiB by default,
//               the largest pack a delta may rebuild.
//
// The launcher's time is its process from start to exit less its fixed
// pauses (300 ms before the worker starts, 1 s before unpacking, from its
// --timings lines, which are printed too); "worker" is the worker's own time
// from its timing lines. Packs are a random MiB every 4 MiB with holes
// between (sparse files), so that the publisher's archives are quick to make
// and the game takes a quarter of its size on disk; the launcher reads and
// writes every byte as it would of any pack.
//
// Usage: growth_bench [--pack-mib N (96)] [--counts 8,16,32] [--big-mib N (4095, 0: none)]
//                     [--runs N (3)] [--folder DIR]
// With --folder the games and their publications are kept and reused (the
// big pack's are never kept). Needs nginx (nginx-light), xdelta3, a build
// that trusts the development key, and about 9 GiB in the temporary folder
// at the defaults (the games are deleted before the big pack is made).

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "core/patch/archive/LibzipExtraction.h"
#include "harness/BenchSteps.h"
#include "harness/NginxServer.h"
#include "harness/PublishedGame.h"
#include "harness/ToolProcess.h"
#include "platform/File.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using launcher::platform::File;
using launcher::testing::ExpectSameFile;
using launcher::testing::FailBench;
using launcher::testing::MedianOf;
using launcher::testing::OnlyFileMatching;
using launcher::testing::ReadFile;
using launcher::testing::RunStep;
using launcher::testing::RunTimedLauncher;
using launcher::testing::TimedLauncherRun;
using launcher::testing::ToolResult;

namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;
// Every pack is a random MiB at the start of every 4 MiB.
constexpr std::uint64_t kDataChunk = kMiB;
constexpr std::uint64_t kChunkStride = 4 * kMiB;
// The publisher's sampling windows, which the launcher reads from its settings.
constexpr std::uint64_t kSampleFill = 0x100000;
constexpr std::uint64_t kSampleVoid = 0xF00000;
// What the newest release inserts in the middle of the changed pack, and
// overwrites at the start of its first and last chunks.
constexpr std::uint64_t kInsertion = 4096;
constexpr std::size_t kOverwrite = 64;
constexpr const char* kChangedPack = "p00";

struct BenchOptions {
    unsigned packMiB = 96;
    std::vector<unsigned> counts = {8, 16, 32};
    unsigned bigMiB = 4095;
    unsigned runs = 3;
    fs::path folder;
};

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

constexpr std::chrono::seconds kLongest = std::chrono::hours(1);

template <typename Step>
double TimeIt(Step&& step) {
    const auto start = Clock::now();
    step();
    return Seconds(Clock::now() - start);
}

// ---- the packs ------------------------------------------------------------

// splitmix64: the same bytes for the same seed on every machine.
void FillRandom(std::vector<unsigned char>& buffer, std::uint64_t seed) {
    std::uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
    for (std::size_t at = 0; at < buffer.size(); at += 8) {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        std::copy_n(reinterpret_cast<const unsigned char*>(&z), std::min<std::size_t>(8, buffer.size() - at),
                    buffer.begin() + static_cast<std::ptrdiff_t>(at));
    }
}

// A pack of `bytes`: chunk i of `seed` at i * stride, holes between. The
// newer release (`changed`) overwrites the start of the first chunk and of
// the last, and inserts kInsertion bytes before the middle chunk: a delta of
// a few KiB.
void WritePack(const fs::path& path, std::uint64_t bytes, std::uint64_t seed, bool changed) {
    fs::create_directories(path.parent_path());
    File file = File::CreateForWriting(path);
    if (!file) FailBench("cannot create " + path.string());
    const std::uint64_t chunks = (bytes + kChunkStride - 1) / kChunkStride;
    const std::uint64_t middle = chunks / 2;
    std::vector<unsigned char> chunk(kDataChunk);
    for (std::uint64_t i = 0; i < chunks; ++i) {
        FillRandom(chunk, seed * 1000003 + i);
        if (changed && (i == 0 || i + 1 == chunks))
            std::fill_n(chunk.begin(), kOverwrite, static_cast<unsigned char>(i));
        const std::uint64_t at = i * kChunkStride + (changed && i >= middle ? kInsertion : 0);
        const auto length = static_cast<std::size_t>(std::min<std::uint64_t>(kDataChunk, bytes - i * kChunkStride));
        if (!file.WriteAt(at, chunk.data(), length)) FailBench("cannot write " + path.string());
    }
    if (changed) {
        std::vector<unsigned char> inserted(kInsertion);
        FillRandom(inserted, seed + 99);
        if (!file.WriteAt(middle * kChunkStride, inserted.data(), inserted.size()))
            FailBench("cannot write " + path.string());
    }
    if (!file.Truncate(bytes + (changed ? kInsertion : 0)) || !file.Close()) FailBench("cannot write " + path.string());
}

std::string PackName(unsigned index) {
    char name[16];
    std::snprintf(name, sizeof name, "p%02u", index);
    return name;
}

// ---- reading what the launcher reads ---------------------------------------

std::vector<fs::path> PacksIn(const fs::path& install) {
    std::vector<fs::path> packs;
    for (const auto& entry : fs::directory_iterator(install / "packs"))
        if (entry.path().extension() == ".so") packs.push_back(entry.path());
    std::sort(packs.begin(), packs.end());
    return packs;
}

// Reads [offset, offset + length) of `file` in chunks of `buffer`.
void ReadRange(const File& file, std::uint64_t offset, std::uint64_t length, std::vector<unsigned char>& buffer) {
    for (std::uint64_t at = offset; at < offset + length;) {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), offset + length - at));
        std::optional<std::size_t> got = file.ReadSomeAt(at, buffer.data(), want);
        if (!got || *got == 0) return;
        at += *got;
    }
}

// Seconds to read every pack whole (`sampled` false) or the windows of the
// sampled checksum, as one program that knows the files would.
double ReadPacks(const std::vector<fs::path>& packs, bool sampled) {
    std::vector<unsigned char> buffer(kMiB);
    return TimeIt([&] {
        for (const fs::path& path : packs) {
            File file = File::OpenForReading(path);
            const std::uint64_t size = file.Size().value_or(0);
            if (!sampled) {
                ReadRange(file, 0, size, buffer);
                continue;
            }
            for (std::uint64_t start = 0; start < size; start += kSampleFill + kSampleVoid)
                ReadRange(file, start, std::min(kSampleFill, size - start), buffer);
        }
    });
}

// ---- the launcher -----------------------------------------------------------

// The delta of the changed pack, unpacked from its published archive.
fs::path UnpackDelta(const fs::path& pub, const std::string& pack, const fs::path& into) {
    fs::create_directories(into);
    const fs::path archive = OnlyFileMatching(pub / "seed", std::regex(pack + R"(\.[0-9A-F]{8}\.zip)"));
    if (!launcher::ExtractWithLibzip(archive, into)) FailBench("cannot unpack " + archive.string());
    return OnlyFileMatching(into, std::regex(pack + R"(\.[0-9A-F]{8}\.patch)"));
}

// ---- one game ---------------------------------------------------------------

// Every pack of both releases once; the games link to them. The resources
// pack is the demo game's, the same in both releases.
struct Pool {
    fs::path folder;
    fs::path Pack(const std::string& release, const std::string& name) const {
        return folder / release / (name + ".so");
    }
    fs::path Resources() const { return folder / "resources.so"; }
};

void Link(const fs::path& from, const fs::path& to) {
    fs::create_directories(to.parent_path());
    fs::remove(to);
    fs::create_hard_link(from, to);
}

// `count` packs of `bytes` in both releases and the resources pack; what a
// kept folder holds already is not made again.
Pool MakePool(const fs::path& folder, unsigned count, std::uint64_t bytes) {
    Pool pool{folder};
    if (!fs::exists(pool.Resources())) {
        const fs::path demo = folder / "demo";
        RunStep(DEMO_GAME_EXECUTABLE, {demo.string(), "--data-mib", "1", "--audio-mib", "1"}, "make-demo-game");
        fs::create_directories(folder);
        fs::copy_file(demo / "v2/packs/resources.so", pool.Resources(), fs::copy_options::overwrite_existing);
        fs::remove_all(demo);
    }
    for (unsigned i = 0; i < count; ++i) {
        const std::string name = PackName(i);
        if (!fs::exists(pool.Pack("v1", name))) WritePack(pool.Pack("v1", name), bytes, i + 1, false);
    }
    if (count > 0 && !fs::exists(pool.Pack("v2", kChangedPack)))
        WritePack(pool.Pack("v2", kChangedPack), bytes, 1, true);
    return pool;
}

// A game's folders: its releases (links into the pool), its publication for
// the port it names, and the installation.
struct Game {
    fs::path folder, pub, install;
    int port = 0;
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port) + "/"; }
};

// A pack of the game: its file in release v1 and in v2 (the same file when
// the release leaves it alone).
struct GamePack {
    std::string name;
    fs::path v1, v2;
};

// The game's releases linked in from the packs' files, and published for a
// port of its own. A kept folder is published once.
Game PublishGame(const fs::path& folder, const std::vector<GamePack>& packs) {
    Game game{folder, folder / "pub", folder / "install"};
    const fs::path portFile = folder / "port";
    if (fs::exists(portFile)) std::istringstream(ReadFile(portFile)) >> game.port;
    if (game.port != 0 && fs::exists(game.pub / "release.xml")) return game;
    fs::remove_all(folder);
    game.port = launcher::testing::FreeLoopbackPort();
    for (const GamePack& pack : packs) {
        Link(pack.v1, folder / "game/v1/packs" / (pack.name + ".so"));
        Link(pack.v2, folder / "game/v2/packs" / (pack.name + ".so"));
    }
    const double took = TimeIt([&] {
        ToolResult published = launcher::testing::PublishDemoGame(folder / "game", {}, game.url(), game.pub, kLongest);
        if (published.exitCode != 0) FailBench("publish-update failed", published.output);
    });
    std::printf("  published %zu packs in %.0f s\n", packs.size(), took);
    std::ofstream(portFile) << game.port;
    return game;
}

// The pool's first `count` packs and the resources pack; release v2 changes one.
std::vector<GamePack> PoolGame(const Pool& pool, unsigned count) {
    std::vector<GamePack> packs = {{"resources", pool.Resources(), pool.Resources()}};
    for (unsigned i = 0; i < count; ++i) {
        const std::string name = PackName(i);
        packs.push_back({name, pool.Pack("v1", name), pool.Pack(name == kChangedPack ? "v2" : "v1", name)});
    }
    return packs;
}

// The installation current at v2 as a player has it: the launcher has run
// over it once, so its resources are unpacked and marked.
void InstallCurrent(const Game& game, const fs::path& launcher) {
    fs::remove_all(game.install);
    for (const auto& entry : fs::directory_iterator(game.folder / "game/v2/packs"))
        Link(entry.path(), game.install / "packs" / entry.path().filename());
    fs::create_directories(game.install / "game");
    fs::copy_file(DEMO_CLIENT_EXECUTABLE, game.install / "game/Varnel");
    RunTimedLauncher(launcher, game.install, game.url());
}

// What one game measured.
struct GameFigures {
    unsigned packs = 0;
    double current = 0, currentWorker = 0, sampled = 0;
    double verify = 0, verifyWorker = 0, whole = 0, sha256sum = 0;
    double patch = 0, patchWorker = 0, xdelta = 0;
    long patchRssKiB = 0;
};

void PrintRatio(const char* what, double launcher, double worker, const char* reference, double referenceSeconds) {
    std::printf("    %-8s launcher %6.3f s (worker %6.3f s) vs %-28s %6.3f s: %6.1fx\n", what, launcher, worker,
                reference, referenceSeconds, launcher / referenceSeconds);
}

// Measures one game: the current installation (median of `runs`), --verify,
// and the patch of the changed pack, each beside its reference.
GameFigures MeasureGame(const Game& game, const fs::path& launcher, unsigned runs, unsigned packs) {
    launcher::testing::NginxServer nginx(game.pub, game.folder / "nginx", game.port);
    if (!nginx.problem().empty()) FailBench(nginx.problem());
    InstallCurrent(game, launcher);
    const std::vector<fs::path> installed = PacksIn(game.install);
    GameFigures figures;
    figures.packs = packs;
    ReadPacks(installed, false);  // warm: the player's packs were read before

    std::vector<double> current, currentWorker, sampled;
    TimedLauncherRun run;
    for (unsigned i = 0; i < runs; ++i) {
        sampled.push_back(ReadPacks(installed, true));
        run = RunTimedLauncher(launcher, game.install, game.url());
        current.push_back(run.seconds);
        currentWorker.push_back(run.workerSeconds);
    }
    figures.current = MedianOf(current);
    figures.currentWorker = MedianOf(currentWorker);
    figures.sampled = MedianOf(sampled);
    std::printf("  %u packs, current, stages of the last run:\n%s", packs, run.stages.c_str());

    figures.whole = ReadPacks(installed, false);
    std::vector<std::string> sumArguments;
    for (const fs::path& pack : installed) sumArguments.push_back(pack.string());
    figures.sha256sum = TimeIt([&] { RunStep("/usr/bin/sha256sum", sumArguments, "sha256sum"); });
    run = RunTimedLauncher(launcher, game.install, game.url(), {"--verify"});
    figures.verify = run.seconds;
    figures.verifyWorker = run.workerSeconds;
    std::printf("  %u packs, --verify:\n%s", packs, run.stages.c_str());

    const fs::path changed = game.install / "packs" / (std::string(kChangedPack) + ".so");
    const fs::path oldPack = game.folder / "game/v1/packs" / (std::string(kChangedPack) + ".so");
    const fs::path newPack = game.folder / "game/v2/packs" / (std::string(kChangedPack) + ".so");
    Link(oldPack, changed);
    run = RunTimedLauncher(launcher, game.install, game.url());
    ExpectSameFile(changed, newPack, "the launcher's patched pack");
    figures.patch = run.seconds;
    figures.patchWorker = run.workerSeconds;
    figures.patchRssKiB = run.peakRssKiB;
    std::printf("  %u packs, patch:\n%s", packs, run.stages.c_str());

    const fs::path reference = game.folder / "reference";
    const fs::path delta = UnpackDelta(game.pub, kChangedPack, reference);
    const fs::path rebuilt = reference / "rebuilt.so";
    figures.xdelta = ReadPacks(installed, true) + TimeIt([&] {
                         RunStep("/usr/bin/xdelta3",
                                 {"-d", "-f", "-s", oldPack.string(), delta.string(), rebuilt.string()}, "xdelta3");
                         RunStep("/usr/bin/sync", {rebuilt.string()}, "sync");
                     });
    ExpectSameFile(rebuilt, newPack, "xdelta3's pack");
    fs::remove_all(reference);

    std::printf("  %u packs:\n", packs);
    PrintRatio("current", figures.current, figures.currentWorker, "the sampled windows read", figures.sampled);
    PrintRatio("verify", figures.verify, figures.verifyWorker, "every pack read", figures.whole);
    PrintRatio("", figures.verify, figures.verifyWorker, "sha256sum of every pack", figures.sha256sum);
    PrintRatio("patch", figures.patch, figures.patchWorker, "windows + xdelta3 -d + sync", figures.xdelta);
    std::printf("    patch: peak memory %ld KiB\n", figures.patchRssKiB);
    return figures;
}

// How one measure grows: per pack at each count, and per pack added from
// one count to the next (equal figures: linear growth).
void PrintGrowth(const char* what, const std::vector<GameFigures>& games, double GameFigures::*measure) {
    std::printf("  %-28s", what);
    for (const GameFigures& game : games) std::printf(" %7.2f ms", 1000 * game.*measure / game.packs);
    std::printf("  |");
    for (std::size_t i = 1; i < games.size(); ++i) {
        const double added = (games[i].*measure - games[i - 1].*measure) / (games[i].packs - games[i - 1].packs);
        std::printf(" %7.2f ms", 1000 * added);
    }
    std::printf("\n");
}

void PrintGrowthTable(const std::vector<GameFigures>& games) {
    std::printf("\ngrowth: per pack at");
    for (const GameFigures& game : games) std::printf(" %7u   ", game.packs);
    std::printf("  | per pack added");
    for (std::size_t i = 1; i < games.size(); ++i) std::printf(" %u->%u", games[i - 1].packs, games[i].packs);
    std::printf("\n");
    PrintGrowth("current, launcher", games, &GameFigures::current);
    PrintGrowth("current, worker", games, &GameFigures::currentWorker);
    PrintGrowth("current, sampled windows read", games, &GameFigures::sampled);
    PrintGrowth("verify, launcher", games, &GameFigures::verify);
    PrintGrowth("verify, worker", games, &GameFigures::verifyWorker);
    PrintGrowth("verify, every pack read", games, &GameFigures::whole);
    PrintGrowth("verify, sha256sum", games, &GameFigures::sha256sum);
    PrintGrowth("patch, launcher", games, &GameFigures::patch);
    PrintGrowth("patch, worker", games, &GameFigures::patchWorker);
    const GameFigures& first = games.front();
    const GameFigures& last = games.back();
    const double scale = static_cast<double>(last.packs) / first.packs;
    std::printf("  %u -> %u packs (x%.0f): current x%.2f (worker x%.2f), verify x%.2f, patch x%.2f\n", first.packs,
                last.packs, scale, last.current / first.current, last.currentWorker / first.currentWorker,
                last.verify / first.verify, last.patch / first.patch);
    std::printf("  current at %u packs: %.3f s without the fixed pauses (goal under 1 s: %s)\n", last.packs,
                last.current, last.current < 1.0 ? "met" : "missed");
}

// A pack of `mib` patched through a small delta in a game of it and the
// resources pack; the launcher's peak memory.
long MeasureBigPatch(const fs::path& folder, const fs::path& launcher, unsigned mib) {
    fs::remove_all(folder);
    Pool pool{folder / "pool"};
    const std::uint64_t bytes = static_cast<std::uint64_t>(mib) * kMiB;
    std::printf("\nmemory: a %u MiB pack patched through a delta\n", mib);
    MakePool(pool.folder, 0, 0);
    WritePack(pool.Pack("v1", "big"), bytes, 77, false);
    WritePack(pool.Pack("v2", "big"), bytes, 77, true);
    const Game game = PublishGame(folder / "game", {{"resources", pool.Resources(), pool.Resources()},
                                                    {"big", pool.Pack("v1", "big"), pool.Pack("v2", "big")}});
    launcher::testing::NginxServer nginx(game.pub, folder / "nginx", game.port);
    if (!nginx.problem().empty()) FailBench(nginx.problem());
    InstallCurrent(game, launcher);
    const fs::path installed = game.install / "packs/big.so";
    Link(pool.Pack("v1", "big"), installed);
    const TimedLauncherRun run = RunTimedLauncher(launcher, game.install, game.url());
    ExpectSameFile(installed, pool.Pack("v2", "big"), "the launcher's patched big pack");
    std::printf("  patch: launcher %.2f s (worker %.2f s), peak memory %ld KiB\n%s", run.seconds, run.workerSeconds,
                run.peakRssKiB, run.stages.c_str());
    fs::remove_all(folder);
    return run.peakRssKiB;
}

std::vector<unsigned> ParseCounts(const std::string& text) {
    std::vector<unsigned> counts;
    std::istringstream items(text);
    std::string item;
    while (std::getline(items, item, ',')) {
        const unsigned long count = std::strtoul(item.c_str(), nullptr, 10);
        if (count == 0 || count > 99) FailBench("--counts takes pack counts from 1 to 99, in rising order");
        counts.push_back(static_cast<unsigned>(count));
    }
    if (counts.empty() || !std::is_sorted(counts.begin(), counts.end())) FailBench("--counts takes rising pack counts");
    return counts;
}

BenchOptions ParseOptions(int argc, char** argv) {
    BenchOptions options;
    if (argc % 2 == 0) FailBench("every option takes a value");
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const char* value = argv[i + 1];
        const auto number = static_cast<unsigned>(std::strtoul(value, nullptr, 10));
        if (name == "--pack-mib") {
            options.packMiB = std::max(1u, number);
        } else if (name == "--counts") {
            options.counts = ParseCounts(value);
        } else if (name == "--big-mib") {
            options.bigMiB = number;
        } else if (name == "--runs") {
            options.runs = std::max(1u, number);
        } else if (name == "--folder") {
            options.folder = value;
        } else {
            FailBench("unknown option " + name);
        }
    }
    return options;
}

void RunBench(const BenchOptions& options, const fs::path& folder, bool keep) {
    // nginx's workers run as nobody when the bench runs as root.
    fs::permissions(folder, fs::perms(0755));
    const fs::path launcher = folder / "launcher";
    // A copy: the build folder's may be relinked while the bench runs.
    fs::copy_file(LAUNCHER_EXECUTABLE, launcher, fs::copy_options::overwrite_existing);
    std::printf(
        "growth: games of %s packs of %u MiB, one changed, nginx on 127.0.0.1, in %s\n",
        [&] {
            std::string text;
            for (unsigned count : options.counts) text += (text.empty() ? "" : ", ") + std::to_string(count);
            return text;
        }()
            .c_str(),
        options.packMiB, folder.c_str());
    const std::uint64_t packBytes = static_cast<std::uint64_t>(options.packMiB) * kMiB;
    const Pool pool = MakePool(folder / "pool", options.counts.back(), packBytes);
    std::vector<GameFigures> games;
    for (unsigned count : options.counts) {
        const Game game = PublishGame(folder / ("game" + std::to_string(count)), PoolGame(pool, count));
        games.push_back(MeasureGame(game, launcher, options.runs, count));
        fs::remove_all(game.install);
    }
    PrintGrowthTable(games);
    if (options.bigMiB == 0) return;
    // The games make room for the big pack unless they are kept.
    if (!keep) {
        for (unsigned count : options.counts) fs::remove_all(folder / ("game" + std::to_string(count)));
        fs::remove_all(pool.folder);
    }
    const long bigRss = MeasureBigPatch(folder / "big", launcher, options.bigMiB);
    const long smallRss = games.front().patchRssKiB;
    std::printf("  peak memory, %u MiB pack / %u MiB pack: %ld KiB / %ld KiB = %.2fx (flat: near 1)\n", options.bigMiB,
                options.packMiB, bigRss, smallRss, static_cast<double>(bigRss) / static_cast<double>(smallRss));
}

}  // namespace

int main(int argc, char** argv) {
    BenchOptions options;
    return launcher::testing::RunBenchmark(
        "growth_bench",
        [&] {
            options = ParseOptions(argc, argv);
            return options.folder;
        },
        [&](const fs::path& folder) { RunBench(options, folder, !options.folder.empty()); });
}
