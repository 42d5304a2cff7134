#pragma once
// The session behind TorrentSession, with the library's types. Only the
// torrent library itself, its tests and its benchmark include this.

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <libtorrent/session.hpp>
#include <libtorrent/torrent_handle.hpp>
#include <libtorrent/torrent_status.hpp>

#include "core/torrent/TorrentSession.h"
#include "core/torrent/RateMeter.h"

namespace launcher {

class TorrentSession::Impl {
public:
    explicit Impl(TorrentOptions options);
    ~Impl();

    // An invalid handle when the session refused the torrent.
    lt::torrent_handle AddTorrent(const std::filesystem::path& torrentPath, const std::filesystem::path& savePath,
                                  PieceOrder order = PieceOrder::kRarestFirst);
    void OnChangeUPnPOption(bool upnp);
    void OnChangeUploadOption(int bytesPerSecond);
    void OnChangeDownloadOption(int bytesPerSecond);
    void StartStatusThread();
    std::size_t AddedCount() const;
    TorrentTotals Totals() const;
    void WaitForChange(std::uint64_t seen, std::chrono::milliseconds timeout) const;
    VerifiedStart VerifiedStartOf(const std::filesystem::path& torrentPath,
                                  const std::filesystem::path& dataFile) const;
    void StopFollowing(const std::filesystem::path& torrentPath);

    // The status of every torrent of the session, without extra fields.
    std::vector<lt::torrent_status> Statuses() const;
    lt::session& Native() { return *session_; }
    // The handle of a torrent the session has, by its file; invalid when absent.
    lt::torrent_handle Find(const std::filesystem::path& torrentPath) const;
    // For measuring the status thread's own CPU time.
    std::thread::native_handle_type StatusThreadHandle() { return statusThread_.native_handle(); }

    // A torrent added in order, and how far its verified start reached when
    // last asked.
    struct Followed {
        lt::torrent_handle handle;
        std::filesystem::path dataFile;  // empty unless the torrent holds one file
        int pieces = 0;
        std::uint64_t pieceLength = 0;
        std::uint64_t total = 0;
        int verified = 0;  // pieces from the first one
        int checked = 0;   // the same, counting pieces not yet written
    };

private:
    void TorrentStatusLoop();
    void RefreshTotals(const std::vector<lt::torrent_status>& statuses, bool afterChange);
    // Called on the library's own thread when its alert queue fills: only
    // wakes the status thread, which takes the alerts.
    void OnAlertQueued();
    void WriteReport();
    void StopStatusThread();

    TorrentOptions options_;
    std::unique_ptr<lt::session> session_;

    mutable std::mutex mutex_;  // the totals below
    std::uint64_t totalSize_ = 0;
    std::uint64_t downloaded_ = 0;
    std::uint64_t downloadRate_ = 0;
    bool allFinished_ = false;
    std::size_t addedCount_ = 0;
    std::uint64_t changes_ = 0;
    mutable std::condition_variable totalsChanged_;
    RateMeter rate_;  // the status thread's alone

    // The torrents added in order, by their file.
    mutable std::mutex followedMutex_;
    mutable std::map<std::filesystem::path, Followed> followed_;

    std::mutex runMutex_;
    std::condition_variable runChanged_;
    bool keepRunning_ = false;
    bool alertQueued_ = false;
    std::thread statusThread_;
};

}  // namespace launcher
