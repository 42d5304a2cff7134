#include "TorrentMaker.h"

#include <iterator>
#include <sstream>

#include <libtorrent/bencode.hpp>
#include <libtorrent/create_torrent.hpp>
#include <libtorrent/file_storage.hpp>
#include <libtorrent/torrent_info.hpp>

#include "core/trace/CallTrace.h"
#include "platform/FileSystem.h"

namespace launcher::publish {

void MakeTorrent(const std::filesystem::path& file, const std::filesystem::path& torrent, const std::string& webSeed,
                 const std::string& tracker, const std::function<void(std::uint64_t hashed)>& progress) {
    TRACE_FUNCTION();
    lt::file_storage files;
    lt::add_files(files, file.string(), lt::create_torrent::no_attributes);
    if (files.num_files() != 1) throw TorrentError("cannot read " + file.string() + " for its torrent");

    // Version 2 only: a hybrid torrent makes every downloading player hash
    // each byte twice, with SHA-1 for the first version and SHA-256 for the
    // second, and SHA-1 was the larger share of a whole pack's download on
    // two cores. Every launcher reads version 2 torrents.
    lt::create_torrent maker(files, 0, lt::create_torrent::v2_only);
    // The same archive must give the same torrent, whenever it is published.
    maker.set_creation_date(0);
    maker.add_url_seed(webSeed);
    if (!tracker.empty()) maker.add_tracker(tracker);
    lt::error_code error;
    const auto pieceLength = static_cast<std::uint64_t>(maker.piece_length());
    lt::set_piece_hashes(
        maker, file.parent_path().string(),
        [&](lt::piece_index_t piece) {
            if (progress) progress((static_cast<std::uint64_t>(static_cast<int>(piece)) + 1) * pieceLength);
        },
        error);
    if (error) throw TorrentError("cannot hash " + file.string() + ": " + error.message());

    std::string bytes;
    lt::bencode(std::back_inserter(bytes), maker.generate());
    if (!platform::WriteFileAtomically(torrent, bytes)) throw TorrentError("cannot write " + torrent.string());
}

std::vector<std::string> AnnouncedInfoHashes(const std::filesystem::path& torrent) {
    TRACE_FUNCTION();
    lt::error_code error;
    lt::torrent_info info(torrent.string(), error);
    if (error) throw TorrentError("cannot read the torrent " + torrent.string() + ": " + error.message());
    std::vector<std::string> hashes;
    const lt::info_hash_t ids = info.info_hashes();
    auto hex = [](const lt::sha1_hash& hash) {
        std::ostringstream text;
        text << hash;
        return text.str();
    };
    if (ids.has_v1()) hashes.push_back(hex(ids.v1));
    if (ids.has_v2()) hashes.push_back(hex(lt::sha1_hash(ids.v2.data())));
    return hashes;
}

}  // namespace launcher::publish
