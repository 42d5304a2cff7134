#pragma once
// The torrent of one archive: a single-file torrent named like the archive,
// with a web seed (the placeholder address the launcher rewrites to the
// update server it uses) and, optionally, a tracker.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace launcher::publish {

class TorrentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes the torrent of `file` to `torrent`. `webSeed` ends in "/": a web
// seed for a single-file torrent names a folder, the file name is appended.
// An empty `tracker` makes a torrent without a tracker. `progress` hears the
// bytes hashed so far.
void MakeTorrent(const std::filesystem::path& file, const std::filesystem::path& torrent, const std::string& webSeed,
                 const std::string& tracker, const std::function<void(std::uint64_t hashed)>& progress = {});

// The info-hashes peers announce the torrent under, as 40 hexadecimal digits:
// the SHA-1 one, and for a torrent that also has a SHA-256 one, that one cut
// to 20 bytes (a client announces both). Throws TorrentError.
std::vector<std::string> AnnouncedInfoHashes(const std::filesystem::path& torrent);

}  // namespace launcher::publish
