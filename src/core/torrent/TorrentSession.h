#pragma once
// One BitTorrent session of the update worker: created for a pass of the pack
// loop with the launcher's tuning, fed with torrents, and kept alive after the
// download so that the launcher goes on seeding. A status thread refreshes the
// totals every 250 ms and, when asked, writes "torrent.log".
//
// Destroying the object stops and joins the status thread first, then ends
// the session. The worker replaces the object on its next pass.

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <libtorrent/session.hpp>
#include <libtorrent/torrent_handle.hpp>
#include <libtorrent/torrent_status.hpp>

#include "core/torrent/TorrentOptions.h"

namespace launcher {

class TorrentSession {
public:
    explicit TorrentSession(TorrentOptions options);
    ~TorrentSession();
    TorrentSession(const TorrentSession&) = delete;
    TorrentSession& operator=(const TorrentSession&) = delete;

    // Adds one torrent file whose data lives in (or goes to) `savePath` and
    // adds its size to TotalSize(). Returns an invalid handle when the session
    // refuses the torrent (a duplicate, for instance): it then does not count.
    // A file that is not a torrent raises an error with code -1.
    lt::torrent_handle AddTorrent(const std::filesystem::path& torrentPath,
                                  const std::filesystem::path& savePath);

    // The two options the player may change while the session runs.
    void OnChangeUPnPOption(bool upnp);
    void OnChangeUploadOption(int bytesPerSecond);

    // Starts the status thread once; later calls do nothing.
    void StartStatusThread();

    // The session mutex: the status thread writes the totals under it, the
    // download watch reads them under it.
    std::mutex& Mutex() { return mutex_; }
    // Read these with Mutex() held.
    std::uint64_t TotalSize() const { return totalSize_; }
    std::uint64_t Downloaded() const { return downloaded_; }
    bool AllFinished() const { return allFinished_; }

    std::size_t AddedCount() const { return addedCount_; }

    // The status of every torrent of the session, without extra fields.
    std::vector<lt::torrent_status> Statuses() const;

    lt::session& Native() { return *session_; }
    // For measuring the status thread's own CPU time.
    std::thread::native_handle_type StatusThreadHandle() { return statusThread_.native_handle(); }

private:
    void TorrentStatusLoop();
    void RefreshTotals(const std::vector<lt::torrent_status>& statuses);
    void WriteReport();
    void StopStatusThread();

    TorrentOptions options_;
    std::unique_ptr<lt::session> session_;

    std::mutex mutex_;
    std::uint64_t totalSize_ = 0;
    std::uint64_t downloaded_ = 0;
    bool allFinished_ = false;
    std::size_t addedCount_ = 0;

    std::mutex runMutex_;
    std::condition_variable runChanged_;
    bool keepRunning_ = false;
    std::thread statusThread_;
};

}  // namespace launcher
