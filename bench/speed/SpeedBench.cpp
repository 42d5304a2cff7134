// How fast the launcher brings one big pack up to date, against the tools a
// player could use instead, each measured in the same run from the same nginx
// on 127.0.0.1 (no rate limit):
//
//   whole pack  the launcher fetches the 1 GiB pack whole (torrent, web seed),
//               unpacks it (while it downloads, as far as that goes) and moves
//               it into place; against aria2c downloading the same archive
//               from the same web seed (no unpacking) through a torrent of
//               the first version, the only one it reads, and against curl
//               fetching the archive + unzip + sync of the pack;
//   patch       the launcher rebuilds the pack from a delta of a few KiB;
//               against xdelta3 -d of the same delta + sync of the new pack.
//
// The installation is release 2 as a player has it (the launcher has run over
// it once) with the data pack missing or of release 1. The launcher's time is
// its process from start to exit, less its fixed pauses: the 300 ms before the
// worker starts and the 1 s between the download and the extraction (taken
// from its --timings lines, which are printed too). The unpacking that trails
// the download ends before that pause, so the pause hides none of its work. "sync" is sync(1) of the
// written file, as the launcher flushes the packs it moves into place.
//
// Usage: speed_bench [--data-mib N (1024)] [--runs N (1)] [--folder DIR]
// With --folder the demo game and its publication are kept and reused.
// Needs nginx (nginx-light), aria2c, xdelta3, curl and unzip, a build that
// trusts the development key, and about 6 GiB in the temporary folder.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <libtorrent/bencode.hpp>
#include <libtorrent/create_torrent.hpp>
#include <libtorrent/torrent_info.hpp>

#include "core/patch/archive/LibzipExtraction.h"
#include "harness/LoopbackRun.h"
#include "harness/NginxServer.h"
#include "harness/PublishedGame.h"
#include "harness/ToolProcess.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using launcher::testing::ReadFile;
using launcher::testing::RunTool;
using launcher::testing::ToolResult;

namespace {

constexpr double kPauseBeforeWorker = 0.3;
// The patch route rebuilds the data pack alone; its move into place should
// cost a rename, not the old pack's deletion.
constexpr int kPatchedPacks = 1;
constexpr double kMoveGoalMs = 50;

struct BenchOptions {
    unsigned dataMiB = 1024;
    unsigned runs = 1;
    fs::path folder;
};

// Thrown so that nginx and the folders are cleaned up on the way out.
struct BenchFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] void Fail(const std::string& what, const std::string& output = {}) {
    throw BenchFailure(what + "\n" + output);
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Every step of the bench ends within this.
constexpr std::chrono::seconds kLongest = std::chrono::hours(1);

ToolResult Check(ToolResult result, const std::string& what) {
    if (result.exitCode != 0) Fail(what + " failed (exit " + std::to_string(result.exitCode) + ")", result.output);
    return result;
}

ToolResult Run(const fs::path& program, const std::vector<std::string>& arguments, const std::string& what) {
    return Check(RunTool(program, arguments, kLongest), what);
}

using Commands = std::vector<std::pair<fs::path, std::vector<std::string>>>;

// Seconds that a sequence of commands takes, run one after the other.
double TimeCommands(const Commands& commands) {
    const auto start = Clock::now();
    for (const auto& [program, arguments] : commands) Run(program, arguments, program.filename().string());
    return Seconds(Clock::now() - start);
}

void ExpectSameFile(const fs::path& got, const fs::path& expected, const std::string& what) {
    if (RunTool("/usr/bin/cmp", {"--silent", got.string(), expected.string()}, std::chrono::minutes(5)).exitCode != 0)
        Fail(what + " is not the expected file");
}

// A launcher run: its time less the fixed pauses, and its stage lines.
struct LauncherRun {
    double seconds = 0;
    double moveSeconds = 0;  // its "move into place" stage
    std::string stages;
};

LauncherRun RunLauncher(const fs::path& launcher, const fs::path& install, const std::string& url) {
    const auto start = Clock::now();
    std::vector<std::string> arguments = launcher::testing::HeadlessLoopbackArguments(url, install);
    arguments.push_back("--timings");
    ToolResult result = Run(launcher, arguments, "the launcher");
    LauncherRun run;
    run.seconds = Seconds(Clock::now() - start) - kPauseBeforeWorker;
    const std::regex timing("timing: (.+) at ([0-9]+) ms took ([0-9]+) ms");
    std::istringstream lines(result.output);
    std::string line;
    std::smatch match;
    while (std::getline(lines, line)) {
        // An archive that could not be unpacked during its download says so.
        if (line.rfind("Unpacked after its download", 0) == 0) run.stages += "      " + line + "\n";
        if (!std::regex_search(line, match, timing)) continue;
        run.stages += "      " + match.str(0) + "\n";
        if (match[1] == "pause before extracting") run.seconds -= std::stod(match[3]) / 1000;
        if (match[1] == "move into place") run.moveSeconds = std::stod(match[3]) / 1000;
    }
    if (run.stages.empty()) Fail("the launcher wrote no timing lines", result.output);
    return run;
}

// aria2c's torrent: the published one is of the second version, which
// aria2c cannot read, and names a web seed placeholder that only the launcher
// rewrites. A first-version torrent of the same archive, with the same piece
// length and the server itself as web seed, downloads the same bytes.
void WriteFirstVersionTorrent(const fs::path& archive, int pieceLength, const fs::path& torrent,
                              const std::string& webSeed) {
    lt::file_storage files;
    lt::add_files(files, archive.string(), lt::create_torrent::no_attributes);
    lt::create_torrent maker(files, pieceLength, lt::create_torrent::v1_only);
    maker.add_url_seed(webSeed);
    lt::error_code error;
    lt::set_piece_hashes(maker, archive.parent_path().string(), error);
    if (error) Fail("cannot hash " + archive.string() + ": " + error.message());
    std::vector<char> out;
    lt::bencode(std::back_inserter(out), maker.generate());
    std::ofstream(torrent, std::ios::binary).write(out.data(), static_cast<std::streamsize>(out.size()));
}

fs::path OnlyFileMatching(const fs::path& folder, const std::regex& name) {
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (std::regex_match(entry.path().filename().string(), name)) return entry.path();
    }
    Fail("no file in " + folder.string() + " matches");
}

// An installation of release 2 as a player has it after an update: the
// launcher has run over it once, so its resources are unpacked and marked.
// Its data pack is set aside: each measure puts in the one it needs.
void MakePrimedInstallation(const fs::path& game, const fs::path& primed, const fs::path& launcher,
                            const std::string& url) {
    fs::remove_all(primed);
    for (const char* pack : {"data", "audio", "resources"})
        launcher::testing::InstallDemoPack(game, "v2", pack, primed);
    fs::create_directories(primed / "game");
    fs::copy_file(DEMO_CLIENT_EXECUTABLE, primed / "game" / "Varnel");
    RunLauncher(launcher, primed, url);
    fs::remove(primed / "packs/data.so");
}

// The primed installation with the data pack of `dataRelease`, or none. A
// copied pack is flushed: a player's pack has long been on the disk, and the
// launcher's own writes would otherwise queue behind the copy's.
void MakeInstallation(const fs::path& game, const fs::path& primed, const fs::path& install, const char* dataRelease) {
    fs::remove_all(install);
    fs::copy(primed, install, fs::copy_options::recursive);
    if (!dataRelease) return;
    fs::copy_file(game / dataRelease / "packs/data.so", install / "packs/data.so");
    Run("/usr/bin/sync", {(install / "packs/data.so").string()}, "sync of the copied pack");
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

BenchOptions ParseOptions(int argc, char** argv) {
    BenchOptions options;
    if (argc % 2 == 0) Fail("every option takes a value");
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const char* value = argv[i + 1];
        if (name == "--data-mib") {
            options.dataMiB = static_cast<unsigned>(std::strtoul(value, nullptr, 10));
        } else if (name == "--runs") {
            options.runs = std::max(1u, static_cast<unsigned>(std::strtoul(value, nullptr, 10)));
        } else if (name == "--folder") {
            options.folder = value;
        } else {
            Fail("unknown option " + name);
        }
    }
    return options;
}

void PrintRatio(const char* what, double launcher, double reference, double goal) {
    const double ratio = launcher / reference;
    std::printf("  %-40s %6.2f s vs %6.2f s: %.2fx (goal at most %.1fx: %s)\n", what, launcher, reference, ratio, goal,
                ratio <= goal ? "met" : "missed");
}

void RunBench(const BenchOptions& options, const fs::path& folder) {
    // nginx's workers run as nobody when the bench runs as root.
    fs::permissions(folder, fs::perms(0755));
    const fs::path game = folder / "game", pub = folder / "pub", install = folder / "install",
                   reference = folder / "reference", launcher = folder / "launcher";
    // A copy: the build folder's may be relinked while the bench runs.
    fs::copy_file(LAUNCHER_EXECUTABLE, launcher, fs::copy_options::overwrite_existing);
    std::printf("speed: a %u MiB pack, whole and through a delta, nginx on 127.0.0.1 at full speed, in %s\n",
                options.dataMiB, folder.c_str());

    // A kept folder (--folder) is published once, for the port it names.
    const fs::path portFile = folder / "port";
    int port = 0;
    if (fs::exists(portFile)) std::istringstream(ReadFile(portFile)) >> port;
    const bool published = port != 0 && fs::exists(pub / "release.xml");
    if (!published) port = launcher::testing::FreeLoopbackPort();
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/";
    if (!published) {
        fs::remove_all(game);
        fs::remove_all(pub);
        Check(launcher::testing::MakeDemoGame(game, static_cast<int>(options.dataMiB), 1, 2, kLongest),
              "make-demo-game");
        Check(launcher::testing::PublishDemoGame(game, {}, url, pub, kLongest), "publish-update");
        std::ofstream(portFile) << port;
    }
    launcher::testing::NginxServer nginx(pub, folder / "nginx", port);
    if (!nginx.problem().empty()) Fail(nginx.problem());

    fs::create_directories(reference);
    const lt::torrent_info wholePack((pub / "patch/data.torrent").string());
    WriteFirstVersionTorrent(pub / "seed/data.zip", wholePack.piece_length(), reference / "data.torrent",
                             url + "seed/");
    const fs::path patchArchive = OnlyFileMatching(pub / "seed", std::regex(R"(data\.[0-9A-F]{8}\.zip)"));
    if (!launcher::ExtractWithLibzip(patchArchive, reference)) Fail("cannot unpack " + patchArchive.string());
    const fs::path delta = OnlyFileMatching(reference, std::regex(R"(data\.[0-9A-F]{8}\.patch)"));
    std::printf("  the delta: %ju bytes\n", static_cast<std::uintmax_t>(fs::file_size(delta)));

    const fs::path primed = folder / "primed";
    MakePrimedInstallation(game, primed, launcher, url);
    const fs::path newPack = game / "v2/packs/data.so";
    auto launcherRoute = [&](const char* route, const char* dataRelease, std::vector<double>& times) {
        MakeInstallation(game, primed, install, dataRelease);
        const LauncherRun run = RunLauncher(launcher, install, url);
        ExpectSameFile(install / "packs/data.so", newPack, std::string("the launcher's ") + route);
        times.push_back(run.seconds);
        std::printf("    launcher, %s: %.2f s without its fixed pauses\n%s", route, run.seconds, run.stages.c_str());
        return run;
    };
    // Runs the commands in a fresh `workFolder`, then checks what they made.
    auto referenceRoute = [&](const char* route, const fs::path& workFolder, const Commands& commands,
                              const fs::path& made, const fs::path& expected, std::vector<double>& times) {
        fs::remove_all(workFolder);
        fs::create_directories(workFolder);
        times.push_back(TimeCommands(commands));
        ExpectSameFile(made, expected, route);
        std::printf("    %s: %.2f s\n", route, times.back());
        fs::remove_all(workFolder);
    };

    std::vector<double> whole, aria, curlUnzip, patch, xdelta, patchMoves;
    for (unsigned run = 1; run <= options.runs; ++run) {
        std::printf("run %u\n", run);
        launcherRoute("whole pack", nullptr, whole);
        const fs::path ariaFolder = reference / "aria2c";
        referenceRoute(
            "aria2c, the torrent from the web seed", ariaFolder,
            {{"/usr/bin/aria2c",
              {"--no-conf", "-q", "-d", ariaFolder.string(), "--seed-time=0", "--enable-dht=false",
               "--enable-dht6=false", "--bt-enable-lpd=false", "--enable-peer-exchange=false", "--file-allocation=none",
               "--interface=127.0.0.1", "--listen-port=" + std::to_string(launcher::testing::FreeLoopbackPort()),
               "--bt-save-metadata=false", (reference / "data.torrent").string()}}},
            ariaFolder / "data.zip", pub / "seed/data.zip", aria);
        const fs::path curlFolder = reference / "curl";
        referenceRoute("curl + unzip + sync", curlFolder,
                       {{"/usr/bin/curl",
                         {"--silent", "--show-error", "--fail", "--noproxy", "*", "-o",
                          (curlFolder / "data.zip").string(), url + "seed/data.zip"}},
                        {"/usr/bin/unzip", {"-q", "-o", (curlFolder / "data.zip").string(), "-d", curlFolder.string()}},
                        {"/usr/bin/sync", {(curlFolder / "data.patched").string()}}},
                       curlFolder / "data.patched", newPack, curlUnzip);

        patchMoves.push_back(launcherRoute("patch", "v1", patch).moveSeconds / kPatchedPacks);
        const fs::path xdeltaFolder = reference / "xdelta3";
        referenceRoute("xdelta3 -d + sync", xdeltaFolder,
                       {{"/usr/bin/xdelta3",
                         {"-d", "-f", "-s", (game / "v1/packs/data.so").string(), delta.string(),
                          (xdeltaFolder / "data.so").string()}},
                        {"/usr/bin/sync", {(xdeltaFolder / "data.so").string()}}},
                       xdeltaFolder / "data.so", newPack, xdelta);
    }

    std::printf("\nmedians of %u run(s), the launcher without its fixed pauses:\n", options.runs);
    PrintRatio("whole pack / aria2c's download alone", Median(whole), Median(aria), 0.6);
    PrintRatio("whole pack / curl + unzip + sync", Median(whole), Median(curlUnzip), 2.0);
    PrintRatio("patch / xdelta3 -d + sync", Median(patch), Median(xdelta), 1.0);
    const double moveMs = Median(patchMoves) * 1000;
    std::printf("  %-40s %6.0f ms per pack (goal under %.0f ms: %s)\n", "patch, move into place", moveMs, kMoveGoalMs,
                moveMs < kMoveGoalMs ? "met" : "missed");
}

}  // namespace

int main(int argc, char** argv) {
    launcher::testing::KeepChildrenOffProxies();
    std::random_device random;
    int exitCode = 0;
    BenchOptions options;
    fs::path folder;
    try {
        options = ParseOptions(argc, argv);
        folder = options.folder.empty() ? fs::temp_directory_path() / ("speed-bench-" + std::to_string(random()))
                                        : options.folder;
        fs::create_directories(folder);
        RunBench(options, folder);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "speed_bench: %s\n", error.what());
        exitCode = 1;
    }
    if (options.folder.empty() && !folder.empty()) fs::remove_all(folder);
    return exitCode;
}
