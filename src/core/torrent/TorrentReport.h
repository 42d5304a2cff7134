#pragma once
// "torrent.log": a snapshot of every torrent of the session for support
// staff, rewritten whole at every report.

#include <filesystem>
#include <string>
#include <vector>

#include <libtorrent/torrent_status.hpp>

namespace launcher {

inline constexpr const char* kTorrentReportName = "torrent.log";

// Unfinished torrents first; each starts with an empty line and its name,
// then one "label value" line per item.
std::string BuildTorrentReport(const std::vector<lt::torrent_status>& statuses);

// Replaces `file` with `text`; false when the file cannot be opened or written.
bool WriteTorrentReport(const std::filesystem::path& file, const std::string& text);

}  // namespace launcher
