// Downloads a 1 GiB file from a loopback web seed through a TorrentSession
// with the launcher's tuning, fetches the same file from the same server with
// curl, and compares the two; then measures what the status thread costs
// while the session seeds idle.
//
// Usage: torrent_bench [size MiB, default 1024] [idle seconds, default 30]

#include <pthread.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <libtorrent/bencode.hpp>
#include <libtorrent/create_torrent.hpp>

#include "RangeFileServer.h"
#include "core/torrent/TorrentSession.h"
#include "core/torrent/internal/TorrentSessionImpl.h"
#include "core/update/DownloadWatch.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Owns the scratch directory that holds the source data, the torrent and the downloads. Copying is
// deleted because each copy's destructor would remove the same directory.
class BenchFolder {
public:
    BenchFolder() {
        std::random_device random;
        path_ = fs::temp_directory_path() / ("torrent-bench-" + std::to_string(random()));
        fs::create_directories(path_);
    }
    ~BenchFolder() {
        // The error_code overload keeps a failed removal from throwing; an exception leaving a
        // destructor would end the process.
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    BenchFolder(const BenchFolder&) = delete;
    BenchFolder& operator=(const BenchFolder&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Writes whole 1 MiB blocks, so a size that is not a multiple of 1 MiB is rounded up: 1.5 MiB
// would give a 2 MiB file. The size check in main relies on getting exactly `size` bytes, which
// holds because it passes a whole number of MiB.
void WriteData(const fs::path& file, std::uint64_t size) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    // The fixed seed gives the same bytes on every run, so runs of one size hash and transfer
    // identical data.
    std::mt19937_64 generator(42);
    std::vector<std::uint64_t> block((1 << 20) / sizeof(std::uint64_t));
    for (std::uint64_t written = 0; written < size; written += 1 << 20) {
        for (auto& word : block) word = generator();
        out.write(reinterpret_cast<const char*>(block.data()), 1 << 20);
    }
}

// Classic v1 torrent, piece size chosen by the library, as patch torrents are.
void MakeTorrent(const fs::path& folder, const std::string& name, const fs::path& torrentFile,
                 const std::string& webSeed) {
    lt::file_storage files;
    lt::add_files(files, (folder / name).string());
    lt::create_torrent torrent(files, 0, lt::create_torrent::v1_only);
    // Hashing reads the file as the given folder plus the name stored in the torrent, so this must
    // be the parent of the file added above. It has to come before generate(), which needs the
    // piece hashes.
    lt::set_piece_hashes(torrent, folder.string());
    torrent.add_url_seed(webSeed);
    std::vector<char> buffer;
    lt::bencode(std::back_inserter(buffer), torrent.generate());
    std::ofstream(torrentFile, std::ios::binary).write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    std::printf("torrent: %d pieces of %d KiB\n", torrent.num_pieces(), torrent.piece_length() / 1024);
}

// curl stores the file as the launcher must, so both sides pay for the writes.
double CurlSeconds(const std::string& url, const fs::path& target) {
    const std::string command = "curl -s -o '" + target.string() + "' " + url;
    // The clock covers the shell and curl's own start as well as the transfer, which makes this
    // the counterpart of the torrent's end-to-end time.
    const auto start = Clock::now();
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "curl failed\n");
        std::exit(1);
    }
    return Seconds(Clock::now() - start);
}

launcher::TorrentOptions LauncherOptionsOnLoopback() {
    // The launcher's options with everything that would leave the machine off.
    auto options = launcher::ReadTorrentOptions([](const std::string& key) -> std::optional<std::string> {
        // Port 0 lets the system pick a free port, so the bench does not collide with another
        // listener.
        if (key == "ListenInterfaces") return "127.0.0.1:0";
        if (key == "EnableDHT" || key == "EnableLSD" || key == "EnableNATPMP") return "0";
        return std::nullopt;
    });
    options.announceIp = "127.0.0.1";
    options.version = {1, 0, 0, 0};
    return options;
}

// CPU time the thread has used since it started, not wall time, so callers subtract two readings.
// Returns -1 when the thread's clock cannot be read.
double ThreadCpuSeconds(pthread_t thread) {
    clockid_t clock;
    timespec time{};
    if (pthread_getcpuclockid(thread, &clock) != 0 || clock_gettime(clock, &time) != 0) return -1;
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9;
}

// User plus system time of all threads in this process. Child processes such as curl are not
// counted under RUSAGE_SELF.
double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// When the first payload byte arrived and when the last piece passed, seen by
// polling the torrent every 5 ms: the transfer itself, without the start-up
// and the watch's 250 ms cadence.
class TransferClock {
public:
    explicit TransferClock(lt::torrent_handle handle)
        : thread_([this, handle] {
              while (!stop_) {
                  const auto status = handle.status();
                  const auto now = Clock::now();
                  // A default time_point means "no byte seen yet", so only the first poll that
                  // finds data sets the start.
                  if (status.total_done > 0 && first_ == Clock::time_point{}) first_ = now;
                  if (status.is_finished) {
                      last_ = now;
                      return;
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(5));
              }
          }) {}
    ~TransferClock() {
        // A std::thread destroyed while still joinable terminates the program. After Seconds() has
        // joined it, joinable() is false and this does nothing more.
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    TransferClock(const TransferClock&) = delete;
    TransferClock& operator=(const TransferClock&) = delete;
    // Call once the download has finished: stopping the poll earlier leaves last_ unset. The join
    // also makes it valid to read first_ and last_ here, since neither is atomic and the polling
    // thread writes both.
    double Seconds() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        // The leading :: is needed because the member function hides the free function of the same
        // name.
        return ::Seconds(last_ - first_);
    }
    // Call after Seconds().
    double StartupSeconds() const { return ::Seconds(first_ - added_); }

private:
    std::atomic<bool> stop_{false};
    Clock::time_point added_ = Clock::now();
    Clock::time_point first_{};
    Clock::time_point last_{};
    // Must stay the last member. Members are initialised in declaration order, and the thread
    // starts using stop_, first_ and last_ as soon as it is constructed.
    std::thread thread_;
};

}  // namespace

int main(int argc, char** argv) {
    const std::uint64_t sizeMiB = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
    const int idleSeconds = argc > 2 ? std::atoi(argv[2]) : 30;
    const std::uint64_t size = sizeMiB << 20;
    const double mib = static_cast<double>(sizeMiB);

    // Declared first so that it is destroyed last, after the session and the server that use files
    // in it.
    BenchFolder folder;
    const auto seed = folder.path() / "seed";
    const auto save = folder.path() / "save";
    fs::create_directories(seed);
    std::printf("writing %llu MiB of data under %s\n", static_cast<unsigned long long>(sizeMiB), folder.path().c_str());
    WriteData(seed / "pack.zip", size);

    launcher::testing::RangeFileServer server(seed);
    const auto torrentFile = folder.path() / "pack.torrent";
    MakeTorrent(seed, "pack.zip", torrentFile, server.Url());
    const std::string fileUrl = server.Url() + "pack.zip";

    const auto curlTarget = folder.path() / "curl-copy.zip";
    double curl = CurlSeconds(fileUrl, curlTarget);
    fs::remove(curlTarget);

    // Created before both clocks are read, so building the session counts neither as download time
    // nor as CPU time.
    launcher::TorrentSession session(LauncherOptionsOnLoopback());
    const double cpuStart = ProcessCpuSeconds();
    const auto start = Clock::now();
    auto handle = session.Internals().AddTorrent(torrentFile, save);
    // Constructed right after the torrent is added, because its construction time is the zero
    // point for StartupSeconds().
    TransferClock transfer(handle);
    launcher::UpdateStatus status;
    launcher::WatchDownload(session, status);
    const double torrent = Seconds(Clock::now() - start);
    // Read after the end-to-end time, so that joining the polling thread adds nothing to it.
    const double transferSeconds = transfer.Seconds();
    const double torrentCpu = ProcessCpuSeconds() - cpuStart;
    if (!handle.status().is_finished || fs::file_size(save / "pack.zip") != size) {
        std::fprintf(stderr, "download incomplete\n");
        return 1;
    }
    // One curl run comes before the torrent and one after, and the faster counts, so a slow first
    // run cannot flatter the torrent.
    curl = std::min(curl, CurlSeconds(fileUrl, curlTarget));  // the better of two runs
    fs::remove(curlTarget);

    std::printf("curl -o file:           %6.2f s  %6.0f MiB/s\n", curl, mib / curl);
    std::printf("torrent, end to end:    %6.2f s  %6.0f MiB/s  (add to PATCH_DOWNLOADING 100)\n", torrent,
                mib / torrent);
    std::printf("torrent, transfer only: %6.2f s  %6.0f MiB/s  (first byte to last piece hashed)\n", transferSeconds,
                mib / transferSeconds);
    std::printf("torrent, start-up:      %6.2f s  (add to first byte)\n", transfer.StartupSeconds());
    std::printf("torrent CPU time (hashing, disk writes, and the in-process server): %.2f s\n", torrentCpu);
    // Both sides move the same number of bytes, so the throughput ratio is the inverse ratio of
    // the times: curl at 2.0 s against a torrent at 2.5 s gives 0.80, just meeting the goal.
    std::printf("throughput ratio torrent/curl: end to end %.2f, transfer only %.2f (goal >= 0.80)\n", curl / torrent,
                curl / transferSeconds);

    // Seeding with nobody to seed to: what the 250 ms status poll costs.
    std::printf("seeding idle for %d s...\n", idleSeconds);
    // Both CPU readings are taken before the idle period and again after it, so the download's own
    // cost drops out.
    const double threadBefore = ThreadCpuSeconds(session.Internals().StatusThreadHandle());
    const double processBefore = ProcessCpuSeconds();
    const auto idleStart = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
    const double wall = Seconds(Clock::now() - idleStart);
    const double threadCpu = ThreadCpuSeconds(session.Internals().StatusThreadHandle()) - threadBefore;
    const double processCpu = ProcessCpuSeconds() - processBefore;
    // Over 30 s of idling, 0.3 s of thread CPU would be 1 % of a core, the limit of the goal.
    std::printf("status thread CPU while idle: %.4f s in %.1f s = %.3f %% of one core (goal < 1 %%)\n", threadCpu, wall,
                100.0 * threadCpu / wall);
    std::printf("whole process CPU while idle (libtorrent and server threads too): %.3f %% of one core\n",
                100.0 * processCpu / wall);
    return 0;
}
