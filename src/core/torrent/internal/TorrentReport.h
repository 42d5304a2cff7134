#pragma once
// "torrent.log": a snapshot of every torrent of the session for support
// staff, rewritten whole at every report. Carries the library's types: only
// the torrent library and its tests include this.

#include <filesystem>
#include <string>
#include <vector>

#include <libtorrent/torrent_status.hpp>

namespace launcher {

inline constexpr const char* kTorrentReportName = "torrent.log";

// Unfinished torrents first; each starts with an empty line and its name,
// then one "label value" line per item.
std::string BuildTorrentReport(const std::vector<lt::torrent_status>& statuses);

// Replaces `file` with a new file holding `text`, by a rename: whatever stood
// at that name (a link, another file's second name) is replaced, never
// written through. False when the new file cannot be made or moved there.
bool WriteTorrentReport(const std::filesystem::path& file, const std::string& text);

}  // namespace launcher
