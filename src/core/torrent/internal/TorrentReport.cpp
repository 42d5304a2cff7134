/*
 * Turns a set of torrent status snapshots into a plain text report and puts that text on disk in
 * one step. The builder orders the torrents, formats each one into its own buffer and joins the
 * buffers that were completed. The writer knows nothing of torrents: it fills a temporary file and
 * renames it over the target. The two share no state, so text can be built without touching the
 * disk.
 */
#include "core/torrent/internal/TorrentReport.h"

#include <algorithm>
#include <optional>
#include <sstream>
#include <system_error>

#include <libtorrent/announce_entry.hpp>
#include <libtorrent/error_code.hpp>
#include <libtorrent/torrent_handle.hpp>
#include <libtorrent/torrent_info.hpp>

#include "core/trace/CallTrace.h"
#include "platform/File.h"
#include "platform/FileSystem.h"

namespace launcher {
namespace {

// Each URL is followed by "; ", the last one too; a torrent without trackers gives an empty
// string.
std::string TrackerList(const lt::torrent_handle& handle) {
    TRACE_FUNCTION();
    std::string list;
    for (const auto& tracker : handle.trackers()) {
        list += tracker.url + "; ";
    }
    return list;
}

// Fields read from `status` date from when the snapshot was taken, while limits and trackers are
// asked of the handle now, so one entry can mix two moments. Those handle calls throw on a dead
// handle, possibly after some lines are already in `out`.
void AppendTorrent(std::ostringstream& out, const lt::torrent_status& status) {
    TRACE_FUNCTION();
    const lt::torrent_handle& handle = status.handle;
    // Null while the torrent has no metadata yet, hence the empty name here and the size 0 further
    // down.
    auto info = handle.torrent_file();
    out << '\n' << (info ? info->name() : std::string()) << '\n';
    out << " is_valid:" << handle.is_valid() << '\n';
    out << " is_finished:" << status.is_finished << '\n';
    out << " is_seed:" << status.is_seeding << '\n';
    out << " download_limit:" << handle.download_limit() << '\n';
    out << " trackers: " << TrackerList(handle) << '\n';
    out << " max_connections:" << handle.max_connections() << '\n';
    out << " max_uploads:" << handle.max_uploads() << '\n';
    out << " status.all_time_download:" << status.all_time_download << '\n';
    out << " status.completed_time:" << status.completed_time << '\n';
    out << " status.connections_limit:" << status.connections_limit << '\n';
    out << " status.current_tracker:" << status.current_tracker << '\n';
    out << " status.download_rate:" << status.download_rate << '\n';
    out << " status.is_seeding:" << status.is_seeding << '\n';
    out << " status.list_seeds:" << status.list_seeds << '\n';
    out << " status.num_complete:" << status.num_complete << '\n';
    out << " status.num_connections:" << status.num_connections << '\n';
    out << " status.num_peers:" << status.num_peers << '\n';
    out << " status.num_seeds:" << status.num_seeds << '\n';
    out << " get_torrent_info.total_size:" << (info ? info->total_size() : 0) << '\n';
    out << " status.total_download:" << status.total_download << '\n';
    out << " status.total_done:" << status.total_done << '\n';
    out << " status.total_failed_bytes:" << status.total_failed_bytes << '\n';
    out << " status.total_upload:" << status.total_upload << '\n';
    out << " status.upload_rate:" << status.upload_rate << '\n';
    out << " status.uploads_limit:" << status.uploads_limit << '\n';
}

}  // namespace

std::string BuildTorrentReport(const std::vector<lt::torrent_status>& statuses) {
    TRACE_FUNCTION();
    // Pointers into `statuses`, so that ordering moves no status objects.
    std::vector<const lt::torrent_status*> ordered;
    ordered.reserve(statuses.size());
    for (const auto& status : statuses) {
        ordered.push_back(&status);
    }
    // Stable, so each group keeps the caller's order: finished A, unfinished B, finished C,
    // unfinished D come out as B, D, A, C.
    std::stable_partition(ordered.begin(), ordered.end(),
                          [](const lt::torrent_status* status) { return !status->is_finished; });
    std::ostringstream out;
    for (const auto* status : ordered) {
        // A torrent the worker removes while the report is built has a dead
        // handle by now; it is left out rather than ending the status thread.
        std::ostringstream one;
        try {
            AppendTorrent(one, *status);
        } catch (const lt::system_error&) {
            continue;
        }
        // Reached only by a complete entry; a half-filled buffer is dropped with `one`.
        out << one.str();
    }
    return out.str();
}

bool WriteTorrentReport(const std::filesystem::path& file, const std::string& text) {
    TRACE_FUNCTION();
    // The report goes to the current folder, where a link planted under its
    // name would otherwise have us overwrite the file it points at. A new
    // file renamed into place also never shows a reader half a report.
    std::optional<std::filesystem::path> partial =
        platform::MakeUniqueFile(file.parent_path(), file.filename().string() + ".");
    if (!partial) return false;
    platform::File out = platform::File::CreateForWriting(*partial, 0600, /*followLinks=*/false);
    // Closing counts as part of writing, since an error may surface only then, and it comes before
    // the rename.
    const bool written = out && out.Write(text.data(), text.size()) && out.Close();
    std::error_code error;
    // The error_code overload reports failure without throwing; `error` stays clear when the
    // rename is skipped, so both conditions are tested below.
    if (written) std::filesystem::rename(*partial, file, error);
    if (!written || error) {
        platform::ClearReadOnlyAndDelete(*partial);
        return false;
    }
    return true;
}

}  // namespace launcher
