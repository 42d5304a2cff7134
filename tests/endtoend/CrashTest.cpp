// The launcher killed with SIGKILL at twenty seeded moments spread over one
// whole update, from the oldest of three releases to the newest, and started
// again after each kill; the real binary against the real update server on
// 127.0.0.1. The update has everything a kill can land in: the launcher's
// self-update (the next launcher build is the released updater, which puts
// itself in place and restarts the launcher), torrent downloads of deltas and
// of a missing pack, extraction, patching over two passes, the moves into
// place, the resources unpacked afresh and the client fetched. After every
// kill each file must be one whole version: a pack is one release's pack byte
// for byte (or still missing, if it was missing at the start), the resources
// folder one release's files, the launcher, its updater and the client old or
// new. At the end everything is the newest release's.
//
// The moments: an unkilled update of a copy of the installation is timed
// first, counting only the time it spends changing files (not the waits for
// the server or for torrent checks, which differ between a first run and a
// restart): the self-update up to the hand-over, then the rest. Twenty points
// are drawn on that timeline. A self-update starts over after a kill, so a
// point in it is that far into a run's work; after it a restart keeps what
// was done, so a run is killed once it has worked for as long as lies between
// the last point and its own. The kills walk through the update instead of
// piling up at its start. LAUNCHER_CRASH_SEED replays a seed; every moment is
// printed.

#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "harness/InstallationFiles.h"
#include "harness/LoopbackRun.h"
#include "harness/PublishedGame.h"
#include "harness/ToolProcess.h"
#include "support/RandomBytes.h"
#include "support/TempDir.h"

namespace launcher {
namespace {

namespace fs = std::filesystem;
using testing::BackgroundServer;
using testing::FastRandomBytes;
using testing::FilesBelow;
using testing::ReadFile;
using testing::RunTool;
using testing::ToolResult;
using testing::WriteFile;
using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

constexpr int kKills = 20;
constexpr const char* kSeedVariable = "LAUNCHER_CRASH_SEED";
constexpr std::size_t kMiB = 1024 * 1024;
constexpr std::size_t kResourceFileSize = 96 * 1024;
// The updater takes the launcher's file name from its own settings, and as
// the launcher deletes the server's settings file for the new build, those are
// the built-in ones: the installation uses the built-in name.
constexpr const char* kLauncherFile = "Launcher.exe";
// How often the test looks at the launcher's processes and files.
constexpr auto kPollPeriod = std::chrono::milliseconds(5);
// Every update here takes seconds; one that does not end within this is a hang.
constexpr auto kLongestUpdate = std::chrono::seconds(60);
const std::vector<std::string> kReleases = {"v1", "v2", "v3"};
const std::vector<std::string> kPacks = {"audio", "data", "resources"};

using testing::FileMap;
using testing::kSampleFill;
using testing::kSampleVoid;

// `bytes` with a new stretch at `offset` (inside the first checksum window
// when it is small, so every release checks differently) and a new tail.
std::string Edited(std::string bytes, std::size_t offset, std::uint64_t seed) {
    bytes.replace(offset, 4096, FastRandomBytes(4096, seed));
    bytes.replace(bytes.size() / 2, 20000, FastRandomBytes(20000, seed + 1));
    return bytes + FastRandomBytes(3000, seed + 2);
}

std::optional<std::string> ReadIfThere(const fs::path& file) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return std::nullopt;
    return ReadFile(file);
}

// Torrents, the settings and the accepted release numbers are written again
// by every run (through temporary names beside them) and say nothing about
// how far the update is.
bool SaysNothing(const fs::path& file) {
    const std::string name = file.filename().string();
    return name.find(".torrent") != std::string::npos || name.find(".xml") != std::string::npos ||
           name.find(".txt") != std::string::npos;
}

// What the update changes in the installation, as names, inodes, sizes and
// times.
std::string FileStateOf(const fs::path& install) {
    std::string state;
    auto note = [&state](const fs::path& file) {
        struct stat info {};
        if (::lstat(file.c_str(), &info) != 0) return;
        state += file.string() + " " + std::to_string(info.st_ino) + " " + std::to_string(info.st_size) + " " +
                 std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec) + "\n";
    };
    std::error_code ec;
    for (const char* folder : {"temp", "packs", "game"}) {
        for (fs::recursive_directory_iterator it(install / folder, ec), end; !ec && it != end; it.increment(ec)) {
            if (SaysNothing(it->path())) continue;
            note(it->path());
        }
        ec.clear();
    }
    for (fs::directory_iterator it(install, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_regular_file(ec) && !SaysNothing(it->path())) note(it->path());
    }
    return state;
}

// The time a run spends changing the installation: a sample counts while the
// files changed within the last kWorkWindow. Waiting for the server, for a
// check of the torrents or for the next poll of the front end does not count,
// so an unkilled run and a restarted one are measured alike.
class WorkClock {
public:
    explicit WorkClock(fs::path install) : install_(std::move(install)), state_(FileStateOf(install_)) {}

    void Sample() {
        const Clock::time_point now = Clock::now();
        std::string state = FileStateOf(install_);
        if (state != state_) {
            state_ = std::move(state);
            lastChange_ = now;
        }
        if (lastSample_ && lastChange_ && now - *lastChange_ <= kWorkWindow) worked_ += now - *lastSample_;
        lastSample_ = now;
    }
    double seconds() const { return worked_.count(); }

private:
    static constexpr auto kWorkWindow = std::chrono::milliseconds(50);
    fs::path install_;
    std::string state_;
    std::optional<Clock::time_point> lastSample_, lastChange_;
    Seconds worked_{0};
};

std::optional<std::string> ReadSmallFile(const fs::path& file) {
    std::error_code ec;
    if (!fs::exists(file, ec)) return std::nullopt;
    try {
        return ReadFile(file);
    } catch (const std::exception&) {
        return std::nullopt;  // the process went while we looked
    }
}

// The parent and the command name of a process, from /proc/<pid>/stat
// (zombies included).
std::optional<std::pair<pid_t, std::string>> ParentAndName(pid_t pid) {
    std::optional<std::string> stat = ReadSmallFile("/proc/" + std::to_string(pid) + "/stat");
    if (!stat) return std::nullopt;
    std::size_t open = stat->find('('), close = stat->rfind(')');
    if (open == std::string::npos || close == std::string::npos || close + 4 >= stat->size()) return std::nullopt;
    std::string name = stat->substr(open + 1, close - open - 1);
    return std::make_pair(static_cast<pid_t>(std::strtol(stat->c_str() + close + 4, nullptr, 10)), name);
}

std::vector<pid_t> OurChildren() {
    std::vector<pid_t> children;
    std::error_code ec;
    for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        pid_t pid = static_cast<pid_t>(std::stol(name));
        auto parent = ParentAndName(pid);
        if (parent && parent->first == ::getpid()) children.push_back(pid);
    }
    return children;
}

int DecodeStatus(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

// The launcher's processes on one installation: the run the test starts
// and, once that one hands over, the updater it starts. The updater is not
// the test's child, but the test is its subreaper: it becomes the test's
// child when the launcher ends, so it is waited for, its exit code read and,
// at a kill, killed with the rest.
//
// The launcher the updater restarts gets no command line: it would go to the
// build's own update server, which is not this test's. The test stands in for
// it: it is ended as soon as it shows (its front end first looks at the
// worker half a second after the start, so it has saved no setting yet), and
// the next run is the test's, with the command line.
class LauncherProcesses {
public:
    explicit LauncherProcesses(std::string launcherName) : launcherName_(std::move(launcherName)) {
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    }
    ~LauncherProcesses() {
        KillAll();
        ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    }
    LauncherProcesses(const LauncherProcesses&) = delete;
    LauncherProcesses& operator=(const LauncherProcesses&) = delete;

    // Without a display: the launcher the updater restarts gets no command
    // line and must not open a window on the test's screen.
    bool Start(const fs::path& program, const std::vector<std::string>& arguments, const fs::path& logFile) {
        pid_t pid = -1;
        try {
            pid = testing::StartChild(program, arguments, logFile, {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"});
        } catch (const std::runtime_error&) {
            return false;
        }
        launcher_ = pid;
        running_[pid] = "launcher";
        started_ = Clock::now();
        return true;
    }

    Seconds elapsed() const { return Clock::now() - started_; }
    // The launcher the test started ended by itself with "completed".
    bool completed() const { return completed_; }
    // The updater put the new launcher in place and started it.
    bool handedOver() const { return handedOver_; }

    // Reaps what ended, adopts the updater, ends the restarted launcher;
    // true while any runs. An updater's child is ours from the moment the
    // updater ends, so whatever ended is followed by another look.
    bool Running() {
        do {
            Adopt();
        } while (Reap());
        return !running_.empty();
    }

    // SIGKILL to every one, also to one a dying updater started a moment
    // before; the roles of those killed.
    std::string KillAll() {
        std::string killed;
        for (int quiet = 0; quiet < 2;) {
            Running();
            quiet = running_.empty() ? quiet + 1 : 0;
            for (const auto& [pid, role] : running_) {
                End(pid);
                killed += (killed.empty() ? "" : " and ") + role;
            }
            running_.clear();
            // An orphan needs a moment to be handed to its new parent.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return killed;
    }

    // Every process that ended by itself other than as it should.
    std::vector<std::string> TakeFailures() { return std::exchange(failures_, {}); }

private:
    void Adopt() {
        for (pid_t pid : OurChildren()) {
            if (running_.count(pid)) continue;
            auto parent = ParentAndName(pid);
            if (!parent) continue;
            if (parent->second == "Update") running_[pid] = "updater";
            if (parent->second == launcherName_) {
                End(pid);
                handedOver_ = true;
            }
        }
    }

    // True when something ended.
    bool Reap() {
        bool reaped = false;
        for (auto it = running_.begin(); it != running_.end();) {
            int status = 0;
            if (::waitpid(it->first, &status, WNOHANG) != it->first) {
                ++it;
                continue;
            }
            const int code = DecodeStatus(status);
            const bool launcher = it->first == launcher_;
            completed_ = completed_ || (launcher && code == 0);
            // The launcher completes or restarts through the updater; the
            // updater succeeds.
            if (code != 0 && !(launcher && code == 3)) {
                failures_.push_back(it->second + " ended with " + std::to_string(code));
            }
            it = running_.erase(it);
            reaped = true;
        }
        return reaped;
    }

    static void End(pid_t pid) {
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
    }

    std::string launcherName_;  // the command name of a process running the launcher file
    pid_t launcher_ = -1;
    std::map<pid_t, std::string> running_;  // process id, role
    std::vector<std::string> failures_;
    Clock::time_point started_;
    bool completed_ = false;
    bool handedOver_ = false;
};

// The length of one run of an unkilled update, and the part of it spent
// changing files (WorkClock).
struct RunTimes {
    double wall = 0;
    double work = 0;
};

// One release of the game, kept in memory to compare the installation with.
struct Release {
    std::map<std::string, std::string> packs;
    FileMap resources;  // relative to the program folder
};

class CrashTest : public testing::PublishedGameTest {
protected:
    void SetUp() override {
        if (!LAUNCHER_TRUSTS_DEV_KEY) GTEST_SKIP() << "built with a release key: a release signed here is refused";
        if (const char* replay = std::getenv(kSeedVariable)) {
            const std::string_view text(replay);
            auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seed_);
            ASSERT_TRUE(error == std::errc() && end == text.data() + text.size())
                << kSeedVariable << " must be a whole number, not \"" << text << "\"";
        } else {
            seed_ = std::random_device()();
        }
        std::printf("crash test seed %llu (%s=%llu replays it)\n", static_cast<unsigned long long>(seed_),
                    kSeedVariable, static_cast<unsigned long long>(seed_));
        oldLauncher_ = ReadFile(LAUNCHER_EXECUTABLE);
        newLauncher_ = ReadFile(LAUNCHER_NEXT_EXECUTABLE);
        client_ = ReadFile(DEMO_CLIENT_EXECUTABLE);
    }

    // Each release edits the data and audio packs (the first checksum window
    // among the edits) and changes, adds and drops resource files.
    void MakeTheGame() {
        std::string data = FastRandomBytes(4 * kMiB, 1);
        std::string audio = FastRandomBytes(2 * kMiB, 2);
        for (std::size_t v = 0; v < kReleases.size(); ++v) {
            if (v > 0) {
                data = Edited(data, 1000 + 512 * v, 10 * v);
                audio = Edited(audio, 3000 + 512 * v, 10 * v + 5);
            }
            Release& release = releases_[kReleases[v]];
            release.packs["data"] = data;
            release.packs["audio"] = audio;
            for (std::size_t i = 0; i < 16; ++i) {
                if (v == 2 && i < 4) continue;  // dropped in the newest release
                std::size_t edition = (i == 3 && v >= 1) || (i == 7 && v == 2) ? v : 0;
                release.resources["packs/res/textures/t" + std::to_string(i) + ".bin"] =
                    FastRandomBytes(kResourceFileSize, 100 + i + 1000 * edition);
            }
            for (std::size_t i = 0; i < 4 * v; ++i) {
                release.resources["packs/res/sounds/s" + std::to_string(i) + ".bin"] =
                    FastRandomBytes(kResourceFileSize, 500 + i);
            }
            release.resources["packs/res/readme.txt"] = "release " + kReleases[v] + "\n";
            ASSERT_NO_FATAL_FAILURE(WriteRelease(kReleases[v], release));
        }
    }

    void WriteRelease(const std::string& version, Release& release) {
        const fs::path sources = dir_ / "sources" / version;
        for (const auto& [name, bytes] : release.resources) WriteFile(sources / name, bytes);
        const fs::path packs = game_ / version / "packs";
        for (const auto& [name, bytes] : release.packs) WriteFile(packs / (name + ".so"), bytes);
        // Stored, not deflated: unpacking is file writes, which kills should land in.
        ToolResult zipped = RunTool(
            "/bin/sh",
            {"-c", "cd '" + sources.string() + "' && zip -q -r -0 '" + (packs / "resources.so").string() + "' packs"},
            std::chrono::seconds(60));
        ASSERT_EQ(zipped.exitCode, 0) << zipped.output;
        release.packs["resources"] = ReadFile(packs / "resources.so");
    }

    // Release 1 to 2, then 3 appended with the next launcher as the updater.
    void Publish() {
        testing::Publication first;
        first.smallSamples = true;
        first.more = {"--launcher-filename", kLauncherFile};
        ASSERT_NO_FATAL_FAILURE(PublishedGameTest::Publish(first, serverUrl_));
        testing::Publication appended = first;
        appended.from = "v2";
        appended.to = "v3";
        appended.launcherVersion = false;
        appended.more = {"--append", "--updater", LAUNCHER_NEXT_EXECUTABLE, "--launcher-filename", kLauncherFile};
        ASSERT_NO_FATAL_FAILURE(PublishedGameTest::Publish(appended, serverUrl_));
    }

    // Release 1 with its resources unpacked and the current launcher build,
    // but without the audio pack and without the client.
    void InstallReleaseOne(const fs::path& install) {
        for (const char* pack : {"data", "resources"}) {
            WriteFile(install / "packs" / (std::string(pack) + ".so"), releases_["v1"].packs[pack]);
        }
        for (const auto& [name, bytes] : releases_["v1"].resources) WriteFile(install / name, bytes);
        fs::copy_file(LAUNCHER_EXECUTABLE, install / kLauncherFile);
    }

    std::vector<std::string> Arguments(const fs::path& install) const {
        return testing::HeadlessLoopbackArguments(serverUrl_, install);
    }

    // Runs the installation's launcher until the update completed, the
    // hand-over to a new launcher build included; false, with the reason,
    // when a run failed or all of it took longer than `limit`. `took` gets
    // the times of each run.
    ::testing::AssertionResult RunToTheEnd(const fs::path& install, const std::string& label, Seconds limit,
                                           std::vector<RunTimes>* took = nullptr) {
        Seconds total{0};
        for (int session = 0; total < limit; ++session) {
            const fs::path log = dir_ / (label + "-" + std::to_string(session) + ".log");
            WorkClock work(install);
            LauncherProcesses processes(kLauncherFile);
            if (!processes.Start(install / kLauncherFile, Arguments(install), log)) {
                return ::testing::AssertionFailure() << "cannot start the launcher";
            }
            while (processes.Running() && total + processes.elapsed() < limit) {
                std::this_thread::sleep_for(kPollPeriod);
                work.Sample();
            }
            total += processes.elapsed();
            if (took) took->push_back({processes.elapsed().count(), work.seconds()});
            std::vector<std::string> failures = processes.TakeFailures();
            if (!failures.empty()) {
                return ::testing::AssertionFailure() << label << ": " << failures.front() << "\n"
                                                     << ReadFile(log) << ServerLogTail();
            }
            if (processes.completed()) {
                return ::testing::AssertionSuccess();
            }
            if (!processes.handedOver() && !processes.Running()) {
                return ::testing::AssertionFailure() << label << ": the launcher restarted, but no new one came\n"
                                                     << ReadFile(log);
            }
        }
        return ::testing::AssertionFailure() << label << ": no end after " << limit.count() << " s" << ServerLogTail();
    }

    std::size_t ServerLogSize() const {
        std::error_code ec;
        std::uintmax_t size = fs::file_size(dir_ / "server.log", ec);
        return ec ? 0 : static_cast<std::size_t>(size);
    }

    std::string ServerLogSince(std::size_t offset) const {
        std::ifstream file(dir_ / "server.log", std::ios::binary);
        file.seekg(static_cast<std::streamoff>(offset));
        return std::string(std::istreambuf_iterator<char>(file), {});
    }

    std::string ServerLogTail() const {
        std::string log = ReadFile(dir_ / "server.log");
        return "\nserver log (end):\n" + log.substr(log.size() > 3000 ? log.size() - 3000 : 0);
    }

    // What a kill interrupted, as far as the files and the server show it.
    std::string WhatWasGoingOn(const fs::path& install, std::size_t serverLogBefore) const {
        std::string doing;
        std::string log = ServerLogSince(serverLogBefore);
        if (!log.empty()) {
            log.pop_back();
            doing += "last request \"" + log.substr(log.rfind('\n') + 1) + "\"";
        }
        std::string temp;
        std::error_code ec;
        for (fs::directory_iterator it(install / "temp", ec), end; !ec && it != end; it.increment(ec)) {
            temp += " " + it->path().filename().string();
        }
        if (!temp.empty()) doing += "; temp:" + temp;
        if (fs::exists(install / "packs/.res.staging")) doing += "; resources staged";
        if (fs::exists(install / "Update.download")) doing += "; updater half downloaded";
        if (fs::exists(install / "game/Varnel.download")) doing += "; client half downloaded";
        return doing;
    }

    bool IsSomeRelease(const std::string& pack, const std::string& bytes) const {
        return std::any_of(releases_.begin(), releases_.end(),
                           [&](const auto& release) { return release.second.packs.at(pack) == bytes; });
    }

    // Every file the update replaces is one whole version of itself.
    void ExpectNoMixture(const fs::path& install) {
        for (const std::string& pack : kPacks) {
            std::optional<std::string> bytes = ReadIfThere(install / "packs" / (pack + ".so"));
            if (!bytes) {
                EXPECT_TRUE(missingAtStart_.count(pack) && !seen_.count(pack)) << pack << ".so vanished";
                continue;
            }
            seen_.insert(pack);
            EXPECT_TRUE(IsSomeRelease(pack, *bytes)) << pack << ".so is no release's pack";
        }
        // The live folder is swapped whole. It may be missing (between the
        // two renames of the swap, or once a restart cleared what a kill
        // left), which the next run repairs; a folder that is there is one
        // release's.
        const fs::path live = install / "packs/res";
        if (fs::exists(live)) {
            FileMap resources;
            for (const auto& [name, bytes] : FilesBelow(live)) resources["packs/res/" + name] = bytes;
            bool whole = std::any_of(releases_.begin(), releases_.end(),
                                     [&](const auto& release) { return release.second.resources == resources; });
            EXPECT_TRUE(whole) << "the resources folder holds no release's files (" << resources.size() << " files)";
        }

        std::optional<std::string> launcher = ReadIfThere(install / kLauncherFile);
        EXPECT_TRUE(launcher == oldLauncher_ || launcher == newLauncher_) << "the launcher file is neither build";
        std::optional<std::string> updater = ReadIfThere(install / "Update");
        EXPECT_TRUE(!updater || updater == newLauncher_) << "an updater that is not the released one";
        std::optional<std::string> client = ReadIfThere(install / "game/Varnel");
        EXPECT_TRUE(!client || client == client_) << "a client that is not the released one";
    }

    void ExpectNewest(const fs::path& install) {
        const Release& newest = releases_.at("v3");
        for (const std::string& pack : kPacks) {
            EXPECT_TRUE(ReadIfThere(install / "packs" / (pack + ".so")) == newest.packs.at(pack)) << pack;
        }
        FileMap resources;
        for (const auto& [name, bytes] : FilesBelow(install / "packs/res")) resources["packs/res/" + name] = bytes;
        EXPECT_TRUE(resources == newest.resources) << "the resources folder is not exactly the newest release's";
        EXPECT_FALSE(fs::exists(install / "packs/.res.staging"));
        EXPECT_FALSE(fs::exists(install / "packs/.res.old"));
        EXPECT_TRUE(ReadIfThere(install / kLauncherFile) == newLauncher_) << "the launcher is not the newest build";
        EXPECT_EQ(::access((install / kLauncherFile).c_str(), X_OK), 0);
        EXPECT_TRUE(ReadIfThere(install / "game/Varnel") == client_) << "the client is not the released one";
    }

    fs::path reference_ = dir_ / "reference";
    std::string serverUrl_;
    std::uint64_t seed_ = 0;
    std::map<std::string, Release> releases_;
    std::string oldLauncher_, newLauncher_, client_;
    std::set<std::string> missingAtStart_ = {"audio"};
    std::set<std::string> seen_;
};

TEST_F(CrashTest, KilledTwentyTimesOverAWholeUpdateEndsWithTheNewestReleaseAndNeverAMixture) {
    ASSERT_NO_FATAL_FAILURE(MakeTheGame());
    ASSERT_NO_FATAL_FAILURE(StartServer());
    BackgroundServer& server = *server_;
    serverUrl_ = server.url();
    ASSERT_NO_FATAL_FAILURE(Publish());
    ASSERT_NO_FATAL_FAILURE(InstallReleaseOne(install_));
    ASSERT_NO_FATAL_FAILURE(InstallReleaseOne(reference_));

    // The timeline: an unkilled update of the same installation; and a run
    // that finds everything current, for kills that come after the update.
    std::vector<RunTimes> runs, current;
    ASSERT_TRUE(RunToTheEnd(reference_, "reference", kLongestUpdate, &runs));
    ASSERT_NO_FATAL_FAILURE(ExpectNewest(reference_));
    ASSERT_EQ(runs.size(), 2u) << "the reference did not update itself first, then the game";
    ASSERT_TRUE(RunToTheEnd(reference_, "reference-current", kLongestUpdate, &current));
    const double selfUpdate = runs[0].work, whole = selfUpdate + runs[1].work, checksOnly = current[0].wall;
    std::printf(
        "unkilled update: the self-update changes files for %.2f s of %.2f s, the rest for %.2f s of %.2f s; "
        "a run with nothing to do takes %.2f s\n",
        selfUpdate, runs[0].wall, runs[1].work, runs[1].wall, checksOnly);

    std::mt19937_64 random(seed_);
    std::uniform_real_distribution<double> onTimeline(0.0, whole);
    std::uniform_real_distribution<double> inTheChecks(0.0, checksOnly);
    std::vector<double> points(kKills);
    for (double& point : points) point = onTimeline(random);
    std::sort(points.begin(), points.end());
    // When the next run dies. A self-update starts over after a kill, so a
    // point in it is that far into the run's work; with the old launcher in
    // place and the point beyond the self-update, the run hands over
    // unkilled. After it a restart keeps what was done: the run is killed
    // once it has worked for as long as lies between the last point and this
    // one. Once the update is through, only the checks of a run are left to
    // land in.
    struct Plan {
        std::optional<double> at;    // seconds into the run
        std::optional<double> work;  // seconds of changing files
    };
    auto planOfKill = [&](int kill, bool newLauncherInPlace, bool completed) {
        if (completed) return Plan{inTheChecks(random), std::nullopt};
        if (!newLauncherInPlace) return points[kill] < selfUpdate ? Plan{std::nullopt, points[kill]} : Plan{};
        double from = kill == 0 ? selfUpdate : std::max(points[kill - 1], selfUpdate);
        return Plan{std::nullopt, std::max(0.0, points[kill] - from)};
    };

    ASSERT_NO_FATAL_FAILURE(ExpectNoMixture(install_));
    int kill = 0;
    bool completed = false;
    for (int run = 0; kill < kKills; ++run) {
        ASSERT_LT(run, 3 * kKills) << "the runs do not get through the update";
        const bool newLauncherInPlace = ReadIfThere(install_ / kLauncherFile) == newLauncher_;
        const Plan plan = planOfKill(kill, newLauncherInPlace, completed);
        WorkClock work(install_);
        const std::size_t serverLogBefore = ServerLogSize();
        const fs::path log = dir_ / ("run-" + std::to_string(run) + ".log");
        LauncherProcesses processes(kLauncherFile);
        ASSERT_TRUE(processes.Start(install_ / kLauncherFile, Arguments(install_), log));
        while (processes.Running() && processes.elapsed() < kLongestUpdate) {
            if (plan.at && processes.elapsed().count() >= *plan.at) break;
            if (plan.work && work.seconds() > *plan.work) break;  // so a distance of 0 waits for the first change
            std::this_thread::sleep_for(kPollPeriod);
            work.Sample();
        }
        const double diedAt = processes.elapsed().count();
        const bool hung = processes.elapsed() >= kLongestUpdate;
        const std::string killed = processes.KillAll();
        ASSERT_FALSE(hung) << "run " << run << " neither ended nor got to its kill within " << kLongestUpdate.count()
                           << " s\n"
                           << ReadFile(log) << ServerLogTail();
        std::vector<std::string> failures = processes.TakeFailures();
        ASSERT_TRUE(failures.empty()) << "run " << run << ": " << failures.front() << "\n"
                                      << ReadFile(log) << ServerLogTail();
        if (killed.empty()) {
            // Through before its kill: the new launcher is in place, or the
            // update completed; the kill moves on to the next run.
            completed = completed || processes.completed();
            continue;
        }
        ++kill;
        std::printf(
            "kill %2d/%d: %.3f s into run %d (%.3f s of it changing files), timeline %.2f of %.2f s%s, the %s: "
            "%s\n",
            kill, kKills, diedAt, run, work.seconds(), points[kill - 1], whole, completed ? " (after completion)" : "",
            killed.c_str(), WhatWasGoingOn(install_, serverLogBefore).c_str());
        SCOPED_TRACE("after kill " + std::to_string(kill) + ", seed " + std::to_string(seed_));
        ASSERT_NO_FATAL_FAILURE(ExpectNoMixture(install_));
        if (HasFailure()) return;
    }
    std::fflush(stdout);

    SCOPED_TRACE("seed " + std::to_string(seed_));
    ASSERT_TRUE(RunToTheEnd(install_, "final", kLongestUpdate));
    ExpectNewest(install_);
    EXPECT_EQ(server.Stop(std::chrono::milliseconds(5000)), 0);
}

}  // namespace
}  // namespace launcher
