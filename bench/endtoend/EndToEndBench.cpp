// The update a player gets against the download it replaces, end to end and
// in the same run: a demo game in three releases (1 GiB of data by default)
// published as release 1 -> 2, then release 2 -> 3 appended, served by nginx
// with the repository's configuration on 127.0.0.1. The real launcher brings
// an installation of release 1 to release 3 (two passes of deltas through
// the web seed); curl then fetches the newest packs whole from the same
// server. Both are measured by the body bytes nginx logged and the wall time.
//
// nginx limits each connection to --rate-mib MiB/s (a player's line; 0: no
// limit), since on loopback a copy of the bytes would cost nothing and the
// comparison would only weigh the patching.
//
// Usage: endtoend_bench [--data-mib N (1024)] [--audio-mib N (64)] [--rate-mib N (25)] [--folder DIR]
// Needs nginx (nginx-light), xdelta3 and curl, and a build that trusts the
// development key (-DLAUNCHER_TRUST_DEVELOPMENT_KEY=ON).

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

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

const char* const kPacks[] = {"data", "audio", "resources"};

struct BenchOptions {
    unsigned dataMiB = 1024;
    unsigned audioMiB = 64;
    unsigned rateMiB = 25;
    fs::path folder;
};

struct Measured {
    double seconds = 0;
    std::uint64_t bytes = 0;
};

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }
double MiB(std::uint64_t bytes) { return static_cast<double>(bytes) / (1 << 20); }

[[noreturn]] void Fail(const std::string& what, const std::string& output = {}) {
    std::fprintf(stderr, "endtoend_bench: %s\n%s\n", what.c_str(), output.c_str());
    std::exit(1);
}

// Every step of the bench ends within this.
constexpr std::chrono::seconds kLongest = std::chrono::hours(2);

ToolResult Check(ToolResult result, const std::string& what) {
    if (result.exitCode != 0) Fail(what + " failed (exit " + std::to_string(result.exitCode) + ")", result.output);
    return result;
}

ToolResult Run(const fs::path& program, const std::vector<std::string>& arguments, const std::string& what) {
    return Check(RunTool(program, arguments, kLongest), what);
}

// The body bytes of every request nginx logged after `from` characters of its log.
std::uint64_t ServedBytes(const std::string& log, std::size_t from) {
    std::istringstream lines(log.substr(from));
    std::string method, target, status;
    std::uint64_t bytes = 0, total = 0;
    std::string rest;
    while (lines >> method >> target >> status >> bytes) {
        total += bytes;
        std::getline(lines, rest);
    }
    return total;
}

std::string LastLineStarting(const std::string& output, const std::string& start) {
    std::istringstream lines(output);
    std::string line, found;
    while (std::getline(lines, line)) {
        if (line.rfind(start, 0) == 0) found = line;
    }
    return found;
}

BenchOptions ParseOptions(int argc, char** argv) {
    BenchOptions options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const char* value = argv[i + 1];
        if (name == "--data-mib") {
            options.dataMiB = static_cast<unsigned>(std::strtoul(value, nullptr, 10));
        } else if (name == "--audio-mib") {
            options.audioMiB = static_cast<unsigned>(std::strtoul(value, nullptr, 10));
        } else if (name == "--rate-mib") {
            options.rateMiB = static_cast<unsigned>(std::strtoul(value, nullptr, 10));
        } else if (name == "--folder") {
            options.folder = value;
        } else {
            Fail("unknown option " + name);
        }
    }
    if (argc % 2 == 0) Fail("every option takes a value");
    return options;
}

}  // namespace

int main(int argc, char** argv) {
    BenchOptions options = ParseOptions(argc, argv);
    std::random_device random;
    const fs::path folder = options.folder.empty()
                                ? fs::temp_directory_path() / ("endtoend-bench-" + std::to_string(random()))
                                : options.folder;
    fs::create_directories(folder);
    // nginx's workers run as nobody when the bench runs as root.
    fs::permissions(folder, fs::perms(0755));
    const fs::path game = folder / "game", pub = folder / "pub", install = folder / "install",
                   fetched = folder / "curl";
    std::printf("end to end: %u MiB data + %u MiB audio in three releases, nginx at %s per connection, in %s\n",
                options.dataMiB, options.audioMiB,
                options.rateMiB ? (std::to_string(options.rateMiB) + " MiB/s").c_str() : "full speed", folder.c_str());

    auto start = Clock::now();
    Check(launcher::testing::MakeDemoGame(game, static_cast<int>(options.dataMiB), static_cast<int>(options.audioMiB),
                                          3, kLongest),
          "make-demo-game");
    std::printf("  demo game made in %.1f s\n", Seconds(Clock::now() - start));

    const int port = launcher::testing::FreeLoopbackPort();
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/";
    for (const auto& [from, to] : {std::pair{"v1", "v2"}, std::pair{"v2", "v3"}}) {
        start = Clock::now();
        launcher::testing::Publication publication;
        publication.from = from;
        publication.to = to;
        if (publication.from == "v2") publication.more = {"--append"};
        ToolResult published =
            Check(launcher::testing::PublishDemoGame(game, publication, url, pub, kLongest), "publish-update");
        std::printf("  published %s -> %s in %.1f s\n    %s\n", from, to, Seconds(Clock::now() - start),
                    LastLineStarting(published.output, "summary:").c_str());
    }

    launcher::testing::NginxServer nginx(
        pub, folder / "nginx", port,
        options.rateMiB ? "limit_rate " + std::to_string(options.rateMiB) + "m;" : std::string());
    if (!nginx.problem().empty()) Fail(nginx.problem());

    if (!launcher::testing::InstallDemoGame(game, "v1", {std::begin(kPacks), std::end(kPacks)}, install)) {
        Fail("cannot unpack the resources");
    }
    fs::create_directories(install / "game");
    fs::copy_file(DEMO_CLIENT_EXECUTABLE, install / "game" / "Varnel");

    Measured update, download;
    std::size_t logBefore = nginx.AccessLog().size();
    start = Clock::now();
    Run(LAUNCHER_EXECUTABLE, launcher::testing::HeadlessLoopbackArguments(url, install), "the launcher");
    update.seconds = Seconds(Clock::now() - start);
    update.bytes = ServedBytes(nginx.AccessLog(), logBefore);
    for (const char* pack : kPacks) {
        if (ReadFile(install / "packs" / (std::string(pack) + ".so")) !=
            ReadFile(game / "v3/packs" / (std::string(pack) + ".so"))) {
            Fail(std::string("the updated ") + pack + " pack is not release 3's");
        }
    }

    fs::create_directories(fetched);
    logBefore = nginx.AccessLog().size();
    start = Clock::now();
    for (const char* pack : kPacks) {
        Run("/usr/bin/curl",
            {"--silent", "--show-error", "--fail", "--noproxy", "*", "-o",
             (fetched / (std::string(pack) + ".zip")).string(), url + "seed/" + pack + ".zip"},
            "curl");
    }
    download.seconds = Seconds(Clock::now() - start);
    download.bytes = ServedBytes(nginx.AccessLog(), logBefore);

    std::printf("\n  %-44s %10s %12s\n", "", "time", "bytes");
    std::printf("  %-44s %8.2f s %8.1f MiB\n", "launcher, release 1 -> 3 (deltas, web seed)", update.seconds,
                MiB(update.bytes));
    std::printf("  %-44s %8.2f s %8.1f MiB\n", "curl, the newest packs whole", download.seconds, MiB(download.bytes));
    std::printf("  ratio (curl / launcher): time %.1fx, bytes %.0fx\n", download.seconds / update.seconds,
                static_cast<double>(download.bytes) / static_cast<double>(update.bytes ? update.bytes : 1));
    if (options.folder.empty()) fs::remove_all(folder);
    return 0;
}
