#include "TorrentMaker.h"

#include <iterator>

#include <libtorrent/bencode.hpp>
#include <libtorrent/create_torrent.hpp>
#include <libtorrent/file_storage.hpp>

#include "core/trace/CallTrace.h"
#include "platform/FileSystem.h"

namespace launcher::publish {

void MakeTorrent(const std::filesystem::path& file, const std::filesystem::path& torrent, const std::string& webSeed,
                 const std::string& tracker) {
    TRACE_FUNCTION();
    lt::file_storage files;
    lt::add_files(files, file.string(), lt::create_torrent::no_attributes);
    if (files.num_files() != 1) throw TorrentError("cannot read " + file.string() + " for its torrent");

    lt::create_torrent maker(files);
    // The same archive must give the same torrent, whenever it is published.
    maker.set_creation_date(0);
    maker.add_url_seed(webSeed);
    if (!tracker.empty()) maker.add_tracker(tracker);
    lt::error_code error;
    lt::set_piece_hashes(maker, file.parent_path().string(), error);
    if (error) throw TorrentError("cannot hash " + file.string() + ": " + error.message());

    std::string bytes;
    lt::bencode(std::back_inserter(bytes), maker.generate());
    if (!platform::WriteFileAtomically(torrent, bytes)) throw TorrentError("cannot write " + torrent.string());
}

}  // namespace launcher::publish
