#pragma once
// The whole archives of a pass, unpacked while they download. Their torrents
// are fetched in piece order, and a follower per archive reads only the
// pieces that passed their hash check (see ZipFollower). What a follower
// could not take whole and confirmed, the extraction after the download
// unpacks as before.

#include <filesystem>
#include <map>
#include <memory>

namespace launcher {

class TorrentSession;
class ZipFollower;

class DownloadUnpacking {
public:
    explicit DownloadUnpacking(const TorrentSession& session);
    // Stops every follower; files not taken by Unpacked go.
    ~DownloadUnpacking();
    DownloadUnpacking(const DownloadUnpacking&) = delete;
    DownloadUnpacking& operator=(const DownloadUnpacking&) = delete;

    // Starts unpacking `archive`, the data of `torrent` (added in order),
    // into `destination` as its pieces arrive.
    void Follow(const std::filesystem::path& torrent, const std::filesystem::path& archive,
                const std::filesystem::path& destination);
    // The download is over: each follower finishes or gives up.
    void DownloadOver();
    // Waits for every follower; each one's outcome stays for Unpacked.
    void Finish();
    // True when `archive` came out whole and confirmed while it downloaded:
    // its files stay and it needs no extraction.
    bool Unpacked(const std::filesystem::path& archive);

private:
    const TorrentSession& session_;
    std::map<std::filesystem::path, std::unique_ptr<ZipFollower>> followers_;
};

}  // namespace launcher
