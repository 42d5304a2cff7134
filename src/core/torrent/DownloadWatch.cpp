#include "core/torrent/DownloadWatch.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include <libtorrent/torrent_info.hpp>

#include "core/locale/Localizer.h"
#include "core/status/UpdateStatus.h"
#include "core/trace/CallTrace.h"
#include "core/trace/ErrorReport.h"

namespace launcher {
namespace {

constexpr auto kWatchPeriod = std::chrono::milliseconds(250);

bool IsChecking(const lt::torrent_status& status) {
    TRACE_FUNCTION();
    return status.state == lt::torrent_status::checking_files ||
           status.state == lt::torrent_status::checking_resume_data || static_cast<int>(status.state) == 0;
}

std::uint64_t SumDone(const std::vector<lt::torrent_status>& statuses) {
    TRACE_FUNCTION();
    std::uint64_t done = 0;
    for (const auto& status : statuses) {
        done += static_cast<std::uint64_t>(status.total_done);
    }
    return done;
}

// The file the library failed on, or the torrent's folder when the error
// concerns no single file.
std::string FailedPath(const lt::torrent_status& status) {
    TRACE_FUNCTION();
    const std::string folder = status.handle.status(lt::torrent_handle::query_save_path).save_path;
    auto info = status.handle.torrent_file();
    if (info && status.error_file >= lt::file_index_t{0} && status.error_file < info->files().end_file()) {
        return info->files().file_path(status.error_file, folder);
    }
    return folder;
}

// A torrent that hit a file error is stopped by the library and never
// finishes; waiting on it would hang the update without a word.
void RaiseOnTorrentError(const std::vector<lt::torrent_status>& statuses) {
    TRACE_FUNCTION();
    for (const auto& status : statuses) {
        if (status.errc) {
            RaiseError(getL("FILEACCESS_ERROR_MSG") + "\n" + status.errc.message() + ": " + FailedPath(status),
                       __LINE__);
        }
    }
}

// The part of the download that this run has fetched, as the status line
// shows it. `baseline` is what was on disk when the first progress was taken.
class ProgressMeter {
public:
    explicit ProgressMeter(std::uint64_t totalSize) : totalSize_(totalSize) {}

    void Publish(TorrentSession& session) {
        TRACE_FUNCTION();
        if (!baselineTaken_) {
            baseline_ = SumDone(session.Statuses());
            baselineTaken_ = true;
            totalSize_ = totalSize_ > baseline_ ? totalSize_ - baseline_ : 0;
        }
        const std::uint64_t downloaded = session.Downloaded();
        const std::uint64_t done = downloaded > baseline_ ? downloaded - baseline_ : 0;
        std::uint64_t percent = totalSize_ != 0 ? done * 100 / totalSize_ : 0;
        updateStatus().SetSizeText(DownloadSizeText(done, totalSize_));
        SetState(PATCH_DOWNLOADING, static_cast<int>(percent < 99 ? percent : 99));
    }

private:
    std::uint64_t totalSize_;
    bool baselineTaken_ = false;
    std::uint64_t baseline_ = 0;
};

}  // namespace

std::string DownloadSizeText(std::uint64_t doneBytes, std::uint64_t totalBytes) {
    TRACE_FUNCTION();
    const std::string unit = getL("MegaByte");
    return " " + std::to_string(doneBytes >> 20) + unit + "/" + std::to_string(totalBytes >> 20) + unit;
}

void WatchDownload(TorrentSession& session) {
    TRACE_FUNCTION();
    session.StartStatusThread();
    if (session.AddedCount() == 0) {
        SetState(PATCH_DOWNLOADING, 100);
        return;
    }
    std::unique_lock lock(session.Mutex());
    ProgressMeter meter(session.TotalSize());
    for (;;) {
        const auto statuses = session.Statuses();
        RaiseOnTorrentError(statuses);
        if (std::any_of(statuses.begin(), statuses.end(), IsChecking)) {
            SetState(QUEUED_FOR_CHECKING, -1);
        } else {
            meter.Publish(session);
        }
        lock.unlock();
        std::this_thread::sleep_for(kWatchPeriod);
        ThrowIfCanceled();
        lock.lock();
        if (session.AllFinished()) {
            break;
        }
    }
    // A download that ends before its first round still shows its size.
    meter.Publish(session);
    lock.unlock();
    SetState(PATCH_DOWNLOADING, 100);
}

}  // namespace launcher
