#pragma once
// The download step of a pass: the torrent files of the outdated and
// corrupted packs come from the patch store, a fresh session fetches their
// data into the temporary folder and goes on seeding afterwards.

#include <cstdint>
#include <filesystem>
#include <string>

#include "core/update/UpdateRun.h"

namespace launcher {

// Torrent files list the piece hashes of a pack; even a pack of many GiB
// needs far less than this.
inline constexpr std::uint64_t kMaxTorrentFileBytes = std::uint64_t{8} << 20;

class DownloadStage {
public:
    explicit DownloadStage(UpdateRun& run) : run_(run) {}

    // The temporary folder, made when missing.
    void PrepareWorkingPlace();
    // The listed torrents, the free-space check, a fresh session and the
    // wait until every torrent has finished, the whole archives unpacking
    // meanwhile as far as their layout allows.
    void DownloadUpdate();
    // Replaces the run's session with one that fetches the pass's packs and
    // seeds the current ones whose torrents the release still lists.
    void UploadTorrents();

private:
    // Starts the run's unpacking of the whole archives, their torrents being
    // in the session already.
    void FollowWholeArchives();
    // A torrent left from an earlier run is seeded only while the release
    // still lists it; an older or foreign one goes, so it cannot feed peers
    // stale data.
    bool IsListedTorrent(const std::string& torrent, const std::filesystem::path& file) const;

    UpdateRun& run_;
};

}  // namespace launcher
