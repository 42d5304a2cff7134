// The launcher's window against bare Qt programs, built in the same tree and
// measured in the same run. Needs a display (run it under xvfb-run -a).
//
// 1. Cold start to the first painted window, and the memory (PSS) with the
//    window shown: the launcher, its news engine switched off, against a bare
//    Qt window of the same size. The launcher points at a closed port on
//    127.0.0.1: its worker fails at once, which changes nothing of the window.
// 2. Start to the news page loaded, and the PSS of the whole process tree
//    (the engine's renderer and other helper processes included) with the
//    page shown: the launcher, which loads its engine after its first paint,
//    against a bare Qt WebEngine window, both loading the same page from a
//    server of this benchmark on 127.0.0.1. The page's last element is a
//    picture, whose request tells the server when the page is in. Its
//    address is where the launcher looks for news when the update server has
//    no settings for it; the server signs a release that lists the page and
//    the picture, which the launcher checks both against, as it does with a
//    publication's news (the bare window takes them as they come).
//
//   xvfb-run -a build/bench/window/window_bench [rounds]
//
// Each round measures the reference and the launcher once, in turns.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#ifdef BARE_WEB_WINDOW_EXECUTABLE
#include <httplib.h>

#include "core/release/ReleaseManifest.h"
#include "core/release/Sha256.h"
#include "core/release/SignatureVerifier.h"
#endif

namespace {

// A desktop always has programs of its own connected to its display. A
// virtual display with no client resets itself whenever its last client
// leaves, and a program that connects meanwhile waits for the reset: the
// launcher, which checks that the display answers before Qt connects, would
// meet one on every start and the bare window never. The benchmark stays
// connected for its whole run, as a desktop's own programs do.
class DisplayConnection {
public:
    DisplayConnection() : connection_(xcb_connect(nullptr, nullptr)) {}
    ~DisplayConnection() { xcb_disconnect(connection_); }
    DisplayConnection(const DisplayConnection&) = delete;
    DisplayConnection& operator=(const DisplayConnection&) = delete;
    bool Open() const { return xcb_connection_has_error(connection_) == 0; }

private:
    xcb_connection_t* connection_;
};

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Environment = std::vector<std::pair<std::string, std::string>>;

constexpr auto kPatience = std::chrono::seconds(30);
// Long enough for the window's first tick and the bar's picture, and for a
// loaded page to be drawn.
constexpr auto kSettle = std::chrono::milliseconds(1500);

// The process's proportional set size, in KiB.
std::optional<double> PssKiB(pid_t pid) {
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    for (std::string line; std::getline(rollup, line);) {
        if (line.rfind("Pss:", 0) == 0) return std::stod(line.substr(4));
    }
    return std::nullopt;
}

std::optional<pid_t> ParentOf(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    // The name in parentheses may hold spaces; the fields after it do not.
    const auto nameEnd = text.rfind(')');
    if (nameEnd == std::string::npos) return std::nullopt;
    std::istringstream fields(text.substr(nameEnd + 1));
    std::string state;
    pid_t parent = 0;
    if (!(fields >> state >> parent)) return std::nullopt;
    return parent;
}

// The PSS of `root` and of every process descended from it, in KiB.
double TreePssKiB(pid_t root) {
    std::multimap<pid_t, pid_t> children;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const pid_t pid = std::stoi(name);
        if (std::optional<pid_t> parent = ParentOf(pid)) children.emplace(*parent, pid);
    }
    double total = 0;
    std::vector<pid_t> pending{root};
    while (!pending.empty()) {
        const pid_t pid = pending.back();
        pending.pop_back();
        total += PssKiB(pid).value_or(0);
        for (auto [at, end] = children.equal_range(pid); at != end; ++at) pending.push_back(at->second);
    }
    return total;
}

#ifdef BARE_WEB_WINDOW_EXECUTABLE
// The news page on 127.0.0.1, shaped like a published one (a drawn banner,
// a headline, a few lines, signed); the request for its last picture
// (loaded.png) is noted with the time.
class NewsServer {
public:
    NewsServer() {
        server_.Get("/news.html", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(kPage, "text/html; charset=utf-8");
        });
        server_.Get("/loaded.png", [this](const httplib::Request&, httplib::Response& response) {
            loaded_ = Clock::now().time_since_epoch().count();
            response.set_content(Picture(), "image/png");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        Sign();
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~NewsServer() {
        server_.stop();
        thread_.join();
    }

    // Where the launcher looks for news with no settings from its server.
    std::string UpdateServerUrl() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
    std::string NewsUrl() const { return UpdateServerUrl() + "news.html?lang=ru#news_title"; }
    void Forget() { loaded_ = 0; }
    std::optional<Clock::time_point> Loaded() const {
        const Clock::rep at = loaded_;
        if (at == 0) return std::nullopt;
        return Clock::time_point(Clock::duration(at));
    }

private:
    static std::string Picture() { return std::string(kPicture, sizeof kPicture - 1); }

    // The release a publication would carry, signed with the development
    // key the benchmark's build trusts.
    void Sign() {
        launcher::ReleaseManifest release;
        release.sequence = 1;
        release.expires = std::chrono::duration_cast<std::chrono::seconds>(
                              std::chrono::system_clock::now().time_since_epoch() + std::chrono::hours(24))
                              .count();
        release.server = UpdateServerUrl();
        for (const auto& [path, bytes] : {std::pair<std::string, std::string>{"news.html", kPage},
                                          std::pair<std::string, std::string>{"loaded.png", Picture()}}) {
            release.files.push_back({launcher::ReleaseRole::kNews, path, bytes.size(), launcher::Sha256Hex(bytes),
                                     std::nullopt, std::nullopt, std::nullopt});
        }
        const std::string text = launcher::FormatReleaseManifest(release);
        const std::string signature = launcher::SignBytes(text, LAUNCHER_DEV_SIGNING_KEY);
        server_.Get("/release.xml", [text](const httplib::Request&, httplib::Response& response) {
            response.set_content(text, "application/xml");
        });
        server_.Get("/release.xml.sig", [signature](const httplib::Request&, httplib::Response& response) {
            response.set_content(signature, "application/octet-stream");
        });
    }

    // One transparent pixel.
    static constexpr char kPicture[] =
        "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00\x00\x01\x08\x04"
        "\x00\x00\x00\xb5\x1c\x0c\x02\x00\x00\x00\x0b\x49\x44\x41\x54\x78\xda\x63\x64\x60\x00\x00\x00\x06\x00"
        "\x02\x30\x81\xd0\x2f\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82";
    static constexpr const char* kPage =
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>News</title><style>"
        "html,body{margin:0;height:100%;overflow:hidden;background:#000}"
        "body{color:#d8d8d8;font:14px/1.45 Arial,Helvetica,sans-serif}main{padding:18px 24px}"
        "h1{margin:16px 0 4px;font-size:20px;color:#fff}</style></head><body><main>"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"660\" height=\"150\">"
        "<rect width=\"660\" height=\"150\" fill=\"#1b2a4a\"/><circle cx=\"470\" cy=\"78\" r=\"40\" "
        "fill=\"#e8b04a\"/><path d=\"M0 120 L90 70 L170 110 L260 55 L360 115 L450 80 L540 118 L660 68 "
        "L660 150 L0 150 Z\" fill=\"#24303f\"/></svg>"
        "<h1 id=\"news_title\">A new game update is out</h1>"
        "<p>The launcher is bringing your game up to date. Press Play once the bar is full.</p>"
        "</main><img src=\"loaded.png\" width=\"1\" height=\"1\" alt=\"\"></body></html>";

    httplib::Server server_;
    int port_ = -1;
    std::thread thread_;
    std::atomic<Clock::rep> loaded_{0};
};
#else
// Built without the web engine: there is no news part to measure.
class NewsServer {
public:
    void Forget() {}
    std::optional<Clock::time_point> Loaded() const { return std::nullopt; }
};
#endif

std::optional<Clock::time_point> NewsLoaded(const NewsServer* news) { return news ? news->Loaded() : std::nullopt; }

struct Sample {
    std::optional<double> firstPaintMs;
    std::optional<double> newsLoadedMs;
    double pssKiB = 0;
};

// A program started in a process group of its own (the web engine's helpers
// join it), its standard output readable from `output`.
struct Started {
    pid_t pid = -1;
    int output = -1;
    Clock::time_point at;
};

Started Start(const std::vector<std::string>& command, const Environment& environment) {
    int output[2];
    if (::pipe(output) != 0) return {};
    const Clock::time_point at = Clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0);
        ::dup2(output[1], STDOUT_FILENO);
        ::close(output[0]);
        ::close(output[1]);
        for (const auto& [name, value] : environment) ::setenv(name.c_str(), value.c_str(), 1);
        std::vector<char*> argv;
        for (const std::string& part : command) argv.push_back(const_cast<char*>(part.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(output[1]);
    return {pid, output[0], at};
}

void Stop(const Started& started) {
    ::kill(-started.pid, SIGKILL);
    ::waitpid(started.pid, nullptr, 0);
    // The group's other members are not our children: wait until they are gone.
    const Clock::time_point giveUp = Clock::now() + std::chrono::seconds(5);
    while (::kill(-started.pid, 0) == 0 && Clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::close(started.output);
}

double MillisecondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Runs `command` until it has reported its first paint (when `wantFirstPaint`)
// and its page has loaded (when `news`), then takes the tree's PSS.
std::optional<Sample> Measure(const std::vector<std::string>& command, const Environment& environment,
                              bool wantFirstPaint, NewsServer* news) {
    const Started started = Start(command, environment);
    if (started.pid < 0) return std::nullopt;
    Sample sample;
    std::string text;
    bool outputOpen = true;
    const Clock::time_point giveUp = started.at + kPatience;
    while (Clock::now() < giveUp) {
        if (std::optional<Clock::time_point> loaded = NewsLoaded(news); loaded && !sample.newsLoadedMs) {
            sample.newsLoadedMs = MillisecondsBetween(started.at, *loaded);
        }
        if ((!wantFirstPaint || sample.firstPaintMs) && (!news || sample.newsLoadedMs)) break;
        pollfd readable{started.output, POLLIN, 0};
        if (outputOpen && ::poll(&readable, 1, 10) > 0) {
            char buffer[256];
            const ssize_t n = ::read(started.output, buffer, sizeof buffer);
            if (n > 0) text.append(buffer, static_cast<std::size_t>(n));
            outputOpen = n > 0;
            // The program's own figure counts from its start as the system
            // records it, in ticks of 10 ms: too coarse next to a start of
            // 40 ms. The line's arrival is timed on this clock instead, from
            // the fork, alike for both programs.
            const auto at = text.find("first-paint-ms ");
            if (at != std::string::npos && text.find('\n', at) != std::string::npos && !sample.firstPaintMs) {
                sample.firstPaintMs = MillisecondsBetween(started.at, Clock::now());
            }
        } else if (!outputOpen) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    const bool complete = (!wantFirstPaint || sample.firstPaintMs) && (!news || sample.newsLoadedMs);
    if (complete) {
        std::this_thread::sleep_for(kSettle);
        sample.pssKiB = TreePssKiB(started.pid);
    }
    Stop(started);
    if (!complete) return std::nullopt;
    return sample;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

struct Figures {
    double firstPaintMs = 0, newsLoadedMs = 0, pssMiB = 0;
};

struct Program {
    const char* name;
    std::vector<std::string> command;
    Environment environment;
    bool wantFirstPaint;
};

struct Samples {
    std::vector<double> paints, loads, pss;
    Figures Medians() const { return Figures{Median(paints), Median(loads), Median(pss) / 1024.0}; }
};

bool TakeSample(const Program& program, NewsServer* news, Samples& into) {
    if (news) news->Forget();
    std::optional<Sample> sample = Measure(program.command, program.environment, program.wantFirstPaint, news);
    if (!sample) {
        std::fprintf(stderr, "%s: %s within %lld s (is there a display?)\n", program.name,
                     news ? "the news page did not load" : "no first paint reported",
                     static_cast<long long>(kPatience.count()));
        return false;
    }
    if (sample->firstPaintMs) into.paints.push_back(*sample->firstPaintMs);
    if (sample->newsLoadedMs) into.loads.push_back(*sample->newsLoadedMs);
    into.pss.push_back(sample->pssKiB);
    return true;
}

// The reference and the launcher take turns, each going first in every other
// round: a machine that grows busier or quieter during the run then weighs on
// both alike, not on whichever ran last.
std::optional<std::pair<Figures, Figures>> Interleaved(const Program& reference, const Program& launcher,
                                                       NewsServer* news, int runs) {
    Samples referenceSamples, launcherSamples;
    for (int round = 0; round < runs; ++round) {
        const bool referenceFirst = round % 2 == 0;
        const Program& first = referenceFirst ? reference : launcher;
        const Program& second = referenceFirst ? launcher : reference;
        if (!TakeSample(first, news, referenceFirst ? referenceSamples : launcherSamples)) return std::nullopt;
        if (!TakeSample(second, news, referenceFirst ? launcherSamples : referenceSamples)) return std::nullopt;
    }
    return std::make_pair(referenceSamples.Medians(), launcherSamples.Medians());
}

// The flags the launcher gives its engine, so that both engines run alike.
const char* const kQuietEngineFlags =
    "--disable-background-networking --disable-component-update --disable-sync --disable-gpu";

// `runtime`: a folder of the benchmark's own for the one-instance lock, so
// that a launcher already running for this user (a test, a player's) cannot
// turn a measured start into a second start that only restores it.
Environment ChildEnvironment(bool newsEngine, const fs::path& runtime) {
    // The engine's description of its start-up would only fill the terminal.
    Environment environment{{"LAUNCHER_REPORT_FIRST_PAINT", "1"},
                            {"QTWEBENGINE_CHROMIUM_FLAGS", kQuietEngineFlags},
                            {"QT_LOGGING_RULES", "qt.webenginecontext.info=false"},
                            {"XDG_RUNTIME_DIR", runtime.string()}};
    // As root the launcher's engine starts only with its switch; the bare one
    // needs the engine's own.
    if (::geteuid() == 0) {
        environment.emplace_back("QTWEBENGINE_DISABLE_SANDBOX", "1");
        environment.emplace_back("LAUNCHER_NEWS_ENGINE_NO_SANDBOX", "1");
    }
    if (!newsEngine) environment.emplace_back("LAUNCHER_NEWS_ENGINE", "off");
    return environment;
}

std::vector<std::string> LauncherCommand(const std::string& updateServerUrl, const fs::path& install) {
    return {LAUNCHER_EXECUTABLE, "--update-server",  updateServerUrl,  "--ping-host", "127.0.0.1", "--seed-server",
            "127.0.0.1",         "--program-folder", install.string(), "--on-error",  "exit"};
}

bool CompareFirstPaint(const fs::path& install, int runs) {
    const Environment environment = ChildEnvironment(false, install / "runtime");
    auto figures = Interleaved({"bare window", {BARE_WINDOW_EXECUTABLE}, environment, true},
                               {"launcher", LauncherCommand("http://127.0.0.1:9/", install), environment, true},
                               nullptr, runs);
    if (!figures) return false;
    const Figures* bare = &figures->first;
    const Figures* launcher = &figures->second;
    std::printf("bare window        first paint %7.1f ms   PSS %6.1f MiB   (median of %d)\n", bare->firstPaintMs,
                bare->pssMiB, runs);
    std::printf("launcher           first paint %7.1f ms   PSS %6.1f MiB   (news engine off)\n", launcher->firstPaintMs,
                launcher->pssMiB);
    std::printf(
        "ratios: first paint %.2f x the bare window (goal <= 1.5, and under 300 ms), PSS %.2f x (goal <= 1.3)\n",
        launcher->firstPaintMs / bare->firstPaintMs, launcher->pssMiB / bare->pssMiB);
    return true;
}

#ifdef BARE_WEB_WINDOW_EXECUTABLE
bool CompareNewsPage(const fs::path& install, int runs) {
    NewsServer news;
    const Environment environment = ChildEnvironment(true, install / "runtime");
    auto figures = Interleaved({"bare web window", {BARE_WEB_WINDOW_EXECUTABLE, news.NewsUrl()}, environment, false},
                               {"launcher", LauncherCommand(news.UpdateServerUrl(), install), environment, true},
                               &news, runs);
    if (!figures) return false;
    const Figures* bare = &figures->first;
    const Figures* launcher = &figures->second;
    std::printf("bare web window    news loaded %7.1f ms   tree PSS %6.1f MiB   (median of %d)\n", bare->newsLoadedMs,
                bare->pssMiB, runs);
    // The engine starts after the first paint: how long the news takes from there.
    std::printf(
        "launcher           news loaded %7.1f ms   tree PSS %6.1f MiB   (first paint %.1f ms, news %.1f ms "
        "after it)\n",
        launcher->newsLoadedMs, launcher->pssMiB, launcher->firstPaintMs,
        launcher->newsLoadedMs - launcher->firstPaintMs);
    std::printf(
        "ratios: news loaded %.2f x the bare web window (goal <= 1.2, and under 500 ms), tree PSS %.2f x (goal <= "
        "1.1)\n",
        launcher->newsLoadedMs / bare->newsLoadedMs, launcher->pssMiB / bare->pssMiB);
    return true;
}
#else
bool CompareNewsPage(const fs::path&, int) {
    std::printf("news page: not measured (built without the web engine)\n");
    return true;
}
#endif

}  // namespace

int main(int argc, char** argv) {
    int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const DisplayConnection display;
    if (!display.Open()) {
        std::fprintf(stderr, "window_bench: no display to measure on (run it under xvfb-run -a)\n");
        return 1;
    }
    fs::path install = fs::temp_directory_path() / ("window-bench-" + std::to_string(::getpid()));
    fs::create_directories(install / "packs");
    fs::create_directories(install / "runtime");
    fs::permissions(install / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    const bool painted = CompareFirstPaint(install, runs);
    const bool loaded = CompareNewsPage(install, runs);
    std::error_code ignored;
    fs::remove_all(install, ignored);
    return painted && loaded ? 0 : 1;
}
