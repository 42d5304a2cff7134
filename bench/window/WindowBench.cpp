// Cold start to the first painted window, and the memory of the process
// (PSS) with the window shown: the launcher against a bare Qt window of the
// same size, built in the same tree and measured in the same run. Needs a
// display (run it under xvfb-run -a). The launcher points at a closed port on
// 127.0.0.1: its worker fails at once, which changes nothing of the window.
//
//   xvfb-run -a build/bench/window/window_bench [runs]
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Sample {
    double firstPaintMs = 0;
    double pssKiB = 0;
};

// The process's proportional set size, in KiB.
std::optional<double> PssKiB(pid_t pid) {
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    for (std::string line; std::getline(rollup, line);) {
        if (line.rfind("Pss:", 0) == 0) return std::stod(line.substr(4));
    }
    return std::nullopt;
}

std::optional<Sample> Measure(const std::vector<std::string>& command) {
    int output[2];
    if (::pipe(output) != 0) return std::nullopt;
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(output[1], STDOUT_FILENO);
        ::close(output[0]);
        ::close(output[1]);
        ::setenv("LAUNCHER_REPORT_FIRST_PAINT", "1", 1);
        std::vector<char*> argv;
        for (const std::string& part : command) argv.push_back(const_cast<char*>(part.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(output[1]);
    std::string text;
    char buffer[256];
    std::optional<Sample> sample;
    for (ssize_t n; (n = ::read(output[0], buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(n));
        auto at = text.find("first-paint-ms ");
        if (at != std::string::npos && text.find('\n', at) != std::string::npos) {
            sample = Sample{std::stod(text.substr(at + 15)), 0};
            break;
        }
    }
    if (sample) {
        // Let the window settle (the launcher's first tick, the bar's picture).
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        sample->pssKiB = PssKiB(pid).value_or(0);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    ::close(output[0]);
    return sample;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

struct Figures {
    double firstPaintMs, pssMiB;
};

std::optional<Figures> Run(const char* name, const std::vector<std::string>& command, int runs) {
    std::vector<double> paints, pss;
    for (int i = 0; i < runs; ++i) {
        std::optional<Sample> sample = Measure(command);
        if (!sample) {
            std::fprintf(stderr, "%s: no first paint reported (is there a display?)\n", name);
            return std::nullopt;
        }
        paints.push_back(sample->firstPaintMs);
        pss.push_back(sample->pssKiB);
    }
    Figures figures{Median(paints), Median(pss) / 1024.0};
    std::printf("%-12s first paint %7.1f ms   PSS %6.1f MiB   (median of %d)\n", name, figures.firstPaintMs,
                figures.pssMiB, runs);
    return figures;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    fs::path install = fs::temp_directory_path() / ("window-bench-" + std::to_string(::getpid()));
    fs::create_directories(install / "packs");
    auto bare = Run("bare window", {BARE_WINDOW_EXECUTABLE}, runs);
    auto launcher = Run("launcher",
                        {LAUNCHER_EXECUTABLE, "--update-server", "http://127.0.0.1:9/", "--ping-host", "127.0.0.1",
                         "--seed-server", "127.0.0.1", "--program-folder", install.string(), "--on-error", "exit"},
                        runs);
    std::error_code ignored;
    fs::remove_all(install, ignored);
    if (!bare || !launcher) return 1;
    std::printf(
        "ratios: first paint %.2f x the bare window (goal <= 1.5, and under 300 ms), PSS %.2f x (goal <= 1.3)\n",
        launcher->firstPaintMs / bare->firstPaintMs, launcher->pssMiB / bare->pssMiB);
    return 0;
}
