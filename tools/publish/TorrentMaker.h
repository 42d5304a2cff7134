#pragma once
// The torrent of one archive: a single-file torrent named like the archive,
// with a web seed (the placeholder address the launcher rewrites to the
// update server it uses) and, optionally, a tracker.

#include <filesystem>
#include <stdexcept>
#include <string>

namespace launcher::publish {

class TorrentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes the torrent of `file` to `torrent`. `webSeed` ends in "/": a web
// seed for a single-file torrent names a folder, the file name is appended.
// An empty `tracker` makes a torrent without a tracker.
void MakeTorrent(const std::filesystem::path& file, const std::filesystem::path& torrent, const std::string& webSeed,
                 const std::string& tracker);

}  // namespace launcher::publish
