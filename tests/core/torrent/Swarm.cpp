/*
 * Gives torrent tests a complete swarm on one machine: it writes torrent files, seeds them from a
 * libtorrent session bound to loopback, and supplies matching options for the downloading side.
 * Other helpers watch a run: one records the states it passes through, another puts a time limit
 * on a download by cancelling it from a second thread. Discovery is switched off in the seeder, so
 * a test has to hand its endpoint to the downloader.
 */
#include "Swarm.h"

#include <condition_variable>
#include <fstream>
#include <iterator>
#include <mutex>

#include <libtorrent/add_torrent_params.hpp>
#include <libtorrent/bencode.hpp>
#include <libtorrent/create_torrent.hpp>
#include <libtorrent/session_params.hpp>
#include <libtorrent/torrent_info.hpp>

#include "core/status/UpdateStatus.h"
#include "core/trace/ErrorReport.h"
#include "core/update/DownloadWatch.h"

namespace launcher::testing {

void MakeTorrent(const std::filesystem::path& folder, const std::string& name, const std::filesystem::path& torrentFile,
                 const std::vector<std::string>& webSeeds, TorrentVersions versions) {
    lt::file_storage files;
    lt::add_files(files, (folder / name).string());
    lt::create_torrent torrent(
        files, 16 * 1024, versions == TorrentVersions::kSecondOnly ? lt::create_torrent::v2_only : lt::create_flags_t{});
    // Hashing reads the files from disk and needs the parent folder, because the stored paths
    // already start with name.
    lt::set_piece_hashes(torrent, folder.string());
    for (const auto& url : webSeeds) torrent.add_url_seed(url);
    std::vector<char> buffer;
    lt::bencode(std::back_inserter(buffer), torrent.generate());
    std::ofstream out(torrentFile, std::ios::binary | std::ios::trunc);
    out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
}

TorrentOptions LoopbackOptions(const std::filesystem::path& reportFolder) {
    // Answers only the keys that matter here; nullopt reports the others as not set.
    TorrentOptions options = ReadTorrentOptions([](const std::string& key) -> std::optional<std::string> {
        if (key == "ListenInterfaces") return "127.0.0.1:0";
        if (key == "EnableDHT" || key == "EnableLSD" || key == "EnableNATPMP") return "0";
        return std::nullopt;
    });
    options.announceIp = "127.0.0.1";
    options.version = {1, 2, 3, 4};
    options.reportFolder = reportFolder;
    return options;
}

namespace {

lt::session_params LoopbackSeederParams() {
    lt::settings_pack pack;
    pack.set_str(lt::settings_pack::listen_interfaces, "127.0.0.1:0");
    pack.set_bool(lt::settings_pack::enable_dht, false);
    pack.set_bool(lt::settings_pack::enable_lsd, false);
    pack.set_bool(lt::settings_pack::enable_upnp, false);
    pack.set_bool(lt::settings_pack::enable_natpmp, false);
    return lt::session_params(std::move(pack));
}

}  // namespace

Seeder::Seeder() : session_(LoopbackSeederParams()) {}

void Seeder::Seed(const std::filesystem::path& torrentFile, const std::filesystem::path& folder) {
    lt::add_torrent_params params;
    params.ti = std::make_shared<lt::torrent_info>(torrentFile.string());
    params.save_path = folder.string();
    // Seed mode takes the data as complete without checking it first, so the files must already
    // match the torrent.
    params.flags |= lt::torrent_flags::seed_mode;
    // Both flags are on by default in libtorrent and would leave the start to its queueing;
    // without them the torrent runs at once.
    params.flags &= ~(lt::torrent_flags::paused | lt::torrent_flags::auto_managed);
    session_.add_torrent(std::move(params));
}

lt::tcp::endpoint Seeder::Endpoint() {
    // The port is 0 until the session has opened its socket. The wait's result is not checked, so
    // after five seconds the endpoint may still carry port 0.
    WaitUntil([this] { return session_.listen_port() != 0; }, std::chrono::seconds(5));
    return {lt::make_address_v4("127.0.0.1"), session_.listen_port()};
}

StateRecorder::StateRecorder(const UpdateStatus& status)
    : status_(status), thread_([this](std::stop_token stop) {
          // A starting value meant to match no real state, so that the first look is recorded as
          // well.
          std::pair<int, int> last{-100, -100};
          while (!stop.stop_requested()) {
              auto snapshot = status_.GetState();
              std::pair<int, int> now{snapshot.state, snapshot.progress};
              // Only changes are kept. A state that lasts less than the pause between two looks
              // can be missed.
              if (now != last) seen_.push_back(now);
              last = now;
              std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
      }) {}

StateRecorder::~StateRecorder() { Stop(); }

std::vector<std::pair<int, int>> StateRecorder::Stop() {
    // Only the first call stops the thread; later ones, the destructor's included, find it joined
    // and leave the list as it is.
    if (thread_.joinable()) {
        thread_.request_stop();
        thread_.join();
        // Looks once more after the join, since the final state may have been published after the
        // thread's last look.
        auto snapshot = status_.GetState();
        std::pair<int, int> now{snapshot.state, snapshot.progress};
        if (seen_.empty() || seen_.back() != now) seen_.push_back(now);
    }
    return seen_;
}

bool WatchDownloadWithin(TorrentSession& session, UpdateStatus& status, std::chrono::milliseconds limit,
                         const StallPolicy& stall) {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool timedOut = false;
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        // False only when the limit has passed with finished still unset. The predicate also
        // covers a download that ends before this thread starts waiting.
        if (!done.wait_for(lock, limit, [&] { return finished; })) {
            timedOut = true;
            // The flag is what makes WatchDownload leave with UpdateCanceled.
            status.SetCancel(true);
        }
    });
    auto stopWatchdog = [&] {
        {
            std::lock_guard lock(mutex);
            finished = true;
        }
        done.notify_all();
        // The join also makes it possible to read timedOut without the lock afterwards. Every way
        // out needs it, because destroying a joinable thread terminates the process.
        watchdog.join();
    };
    try {
        WatchDownload(session, status, StageTimings(false), stall);
    } catch (const UpdateCanceled&) {
        stopWatchdog();
        // Tells the watchdog's cancellation from a real one. The first becomes a false result with
        // the flag cleared again; the second goes on to the caller.
        if (timedOut) {
            status.SetCancel(false);
            return false;
        }
        throw;
    } catch (...) {
        stopWatchdog();
        throw;
    }
    stopWatchdog();
    return true;
}

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    // The condition is tested before the clock, so it gets at least one chance even with a limit
    // of zero.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace launcher::testing
