#pragma once
// One BitTorrent session of the update worker: created for a pass of the pack
// loop with the launcher's tuning, fed with torrents, and kept alive after the
// download so that the launcher goes on seeding. A status thread refreshes the
// totals every 250 ms, and at once when a torrent changes state, and, when
// asked, writes "torrent.log".
//
// Destroying the object stops and joins the status thread first, then ends
// the session. The worker replaces the object on its next pass. The library
// stays behind this header: callers see plain numbers.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/torrent/TorrentOptions.h"

namespace launcher {

// One torrent as the download watch needs it.
struct TorrentProgress {
    std::uint64_t done = 0;  // verified bytes on disk
    bool checking = false;   // existing data is being checked
    // Set when the library stopped the torrent on a file error (disk full,
    // folder not writable): its message and the file or folder concerned.
    std::string fileError;
};

// The start of a torrent's data that a reader may take while the rest is
// still coming: every piece in it passed its hash check and is written.
struct VerifiedStart {
    std::uint64_t bytes = 0;  // from the first byte of the torrent's data
    // At least `bytes`: the start whose pieces passed their hash check, some
    // of them maybe still on their way to the file.
    std::uint64_t checked = 0;
    std::uint64_t total = 0;  // the torrent's size; 0 for a torrent the session does not follow
};

// The order in which a torrent's pieces are fetched.
enum class PieceOrder {
    kRarestFirst,  // the library's choice, best for a swarm
    kInOrder,      // first to last, so that a reader can follow the download
};

struct TorrentTotals {
    std::uint64_t totalSize = 0;            // of every torrent the session took
    std::uint64_t downloaded = 0;           // verified bytes, as the status thread last saw them
    std::uint64_t downloadRate = 0;         // bytes per second, as the status thread last saw it
    bool allFinished = false;               // as the status thread last saw it
    // How many times a torrent changed state (checked, finished, stopped on
    // an error) and the totals were refreshed for it; see WaitForChange.
    std::uint64_t changes = 0;
    std::vector<TorrentProgress> torrents;  // read from the session now
};

class TorrentSession {
public:
    explicit TorrentSession(TorrentOptions options);
    ~TorrentSession();
    TorrentSession(const TorrentSession&) = delete;
    TorrentSession& operator=(const TorrentSession&) = delete;

    // Adds one torrent file whose data lives in (or goes to) `savePath` and
    // adds its size to the total. Returns false when the session refuses the
    // torrent (a duplicate, for instance): it then does not count. A file
    // that is not a torrent raises an error with code -1.
    // A torrent fetched kInOrder is followed: see VerifiedStartOf.
    bool AddTorrent(const std::filesystem::path& torrentPath, const std::filesystem::path& savePath,
                    PieceOrder order = PieceOrder::kRarestFirst);
    // Stops seeding the torrent of this file (its data stays on disk); for
    // data about to be deleted, so the session never offers what it lost.
    void RemoveTorrent(const std::filesystem::path& torrentPath);

    // The two options the player may change while the session runs.
    void OnChangeUPnPOption(bool upnp);
    void OnChangeUploadOption(int bytesPerSecond);
    void OnChangeDownloadOption(int bytesPerSecond);

    // Starts the status thread once; later calls do nothing.
    void StartStatusThread();

    std::size_t AddedCount() const;
    // One consistent snapshot: the status thread's totals and every
    // torrent's state, taken under the session's lock.
    TorrentTotals Totals() const;
    // Waits until the totals count more changes than `seen` (a snapshot's
    // `changes`) or `timeout` has passed. A torrent that finishes or ends its
    // check is seen at once rather than at the next round of the status thread.
    void WaitForChange(std::uint64_t seen, std::chrono::milliseconds timeout) const;
    // How much of `dataFile` can be read already, when it is the one file of
    // a torrent added kInOrder; nothing for any other file. May be called
    // from any thread.
    VerifiedStart VerifiedStartOf(const std::filesystem::path& torrentPath,
                                  const std::filesystem::path& dataFile) const;

    // The library's side of the session, for this library's own tests and
    // benchmarks (core/torrent/internal/TorrentSessionImpl.h).
    class Impl;
    Impl& Internals() { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace launcher
