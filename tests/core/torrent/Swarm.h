#pragma once
// A small swarm on 127.0.0.1 for the torrent tests: torrents made from files
// in a temporary folder, a second session that seeds them, loopback options
// for the session under test, and a recorder of the published states.

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <libtorrent/session.hpp>

#include "core/status/UpdateStatus.h"
#include "core/torrent/TorrentOptions.h"
#include "core/torrent/TorrentSession.h"
#include "core/update/DownloadWatch.h"
#include "support/RandomBytes.h"

namespace launcher::testing {

// Hybrid torrents carry both versions' hashes; the publisher makes torrents
// of the second version only, which pad a file's last piece.
enum class TorrentVersions { kHybrid, kSecondOnly };

// Makes a torrent of `folder / name` (a file or a folder of files) and writes
// it to `torrentFile`.
void MakeTorrent(const std::filesystem::path& folder, const std::string& name, const std::filesystem::path& torrentFile,
                 const std::vector<std::string>& webSeeds = {},
                 TorrentVersions versions = TorrentVersions::kHybrid);

// Options of a session that stays on 127.0.0.1 and announces nothing.
TorrentOptions LoopbackOptions(const std::filesystem::path& reportFolder = ".");

// A second libtorrent session that seeds from a folder.
class Seeder {
public:
    Seeder();
    void Seed(const std::filesystem::path& torrentFile, const std::filesystem::path& folder);
    lt::tcp::endpoint Endpoint();

private:
    lt::session session_;
};

// Records every change of the state and progress `status` publishes.
class StateRecorder {
public:
    explicit StateRecorder(const UpdateStatus& status);
    ~StateRecorder();
    std::vector<std::pair<int, int>> Stop();

private:
    const UpdateStatus& status_;
    std::vector<std::pair<int, int>> seen_;
    std::jthread thread_;
};

// WatchDownload with a time limit: `status`'s cancel flag is raised when the
// limit passes, so a stuck download fails the test instead of hanging it.
// Returns false on time-out.
bool WatchDownloadWithin(TorrentSession& session, UpdateStatus& status, std::chrono::milliseconds limit,
                         const StallPolicy& stall = {});

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit);

}  // namespace launcher::testing
