#include "core/update/DownloadWatch.h"

#include <algorithm>
#include <chrono>
#include <optional>

#include "core/locale/Localizer.h"
#include "core/status/ProgressText.h"
#include "core/status/UpdateStatus.h"
#include "core/trace/CallTrace.h"
#include "core/trace/ErrorReport.h"
#include "core/update/StageErrorCodes.h"

namespace launcher {
namespace {

// The status thread refreshes the totals at the same period.
constexpr auto kWatchPeriod = std::chrono::milliseconds(250);

std::uint64_t SumDone(const std::vector<TorrentProgress>& torrents) {
    TRACE_FUNCTION();
    std::uint64_t done = 0;
    for (const TorrentProgress& torrent : torrents) done += torrent.done;
    return done;
}

// A torrent that hit a file error is stopped by the library and never
// finishes; waiting on it would hang the update without a word.
void RaiseOnTorrentError(const std::vector<TorrentProgress>& torrents) {
    TRACE_FUNCTION();
    for (const TorrentProgress& torrent : torrents) {
        if (!torrent.fileError.empty()) {
            RaiseError(getL("FILEACCESS_ERROR_MSG") + "\n" + torrent.fileError, __LINE__);
        }
    }
}

// The part of the download that this run has fetched, as the status line
// shows it. The baseline is what was on disk when the first progress was taken.
class ProgressMeter {
public:
    ProgressMeter(UpdateStatus& status, std::uint64_t totalSize) : status_(status), totalSize_(totalSize) {}

    void Publish(const TorrentTotals& totals) {
        TRACE_FUNCTION();
        if (!baselineTaken_) {
            baseline_ = SumDone(totals.torrents);
            baselineTaken_ = true;
            totalSize_ = totalSize_ > baseline_ ? totalSize_ - baseline_ : 0;
        }
        const std::uint64_t done = totals.downloaded > baseline_ ? totals.downloaded - baseline_ : 0;
        const int percent = Percent(static_cast<std::int64_t>(done), static_cast<std::int64_t>(totalSize_));
        status_.SetDownloadRate(totals.downloadRate);
        status_.SetSizeText(SizeText(done, totalSize_));
        status_.SetDownloadBytes(done, totalSize_);
        status_.SetState(PATCH_DOWNLOADING, std::min(percent, 99));
    }

private:
    UpdateStatus& status_;
    std::uint64_t totalSize_;
    bool baselineTaken_ = false;
    std::uint64_t baseline_ = 0;
};

bool AnyChecking(const TorrentTotals& totals) {
    return std::any_of(totals.torrents.begin(), totals.torrents.end(),
                       [](const TorrentProgress& torrent) { return torrent.checking; });
}

// The two waits of a download that the timings name: the check of data
// already on disk, and the time from the last byte on disk to every torrent
// called finished.
class DownloadWaits {
public:
    explicit DownloadWaits(const StageTimings& timings) : timings_(timings) {}

    void Saw(const TorrentTotals& totals, bool checking) {
        const auto now = StageTimings::Clock::now();
        if (checking && !checkingSince_) checkingSince_ = now;
        if (!checking) EndCheck(now);
        if (!completeSince_ && SumDone(totals.torrents) >= totals.totalSize) completeSince_ = now;
    }

    void Finished() {
        const auto now = StageTimings::Clock::now();
        // Data found complete ends its check and the download at once.
        EndCheck(now);
        if (completeSince_) timings_.Record("wait after last piece", *completeSince_, now);
    }

private:
    void EndCheck(StageTimings::Clock::time_point now) {
        if (checkingSince_) timings_.Record("piece check", *checkingSince_, now);
        checkingSince_.reset();
    }

    const StageTimings& timings_;
    std::optional<StageTimings::Clock::time_point> checkingSince_, completeSince_;
};

// Throws DownloadStalled once the download has brought nothing for the
// policy's limit and the policy gives up; a retry grants a whole limit more.
class StallWatch {
public:
    explicit StallWatch(const StallPolicy& policy) : policy_(policy), guard_(policy.limit, StallGuard::Clock::now()) {}

    void Saw(const TorrentTotals& totals, bool checking) {
        TRACE_FUNCTION();
        if (!guard_.Stalled(StallGuard::Clock::now(), SumDone(totals.torrents), checking)) return;
        if (!policy_.retry || !policy_.retry()) throw DownloadStalled(policy_.limit);
        guard_ = StallGuard(policy_.limit, StallGuard::Clock::now());
    }

private:
    const StallPolicy& policy_;
    StallGuard guard_;
};

}  // namespace

DownloadStalled::DownloadStalled(std::chrono::milliseconds limit)
    : StageError("INTERNET_ERROR_MSG", stage_codes::kServerRequestFailed,
                 "the download brought no data from the update server or any peer in " + std::to_string(limit.count()) +
                     " ms") {}

void WatchDownload(TorrentSession& session, UpdateStatus& status, const StageTimings& timings,
                   const StallPolicy& stall) {
    TRACE_FUNCTION();
    session.StartStatusThread();
    if (session.AddedCount() == 0) {
        status.SetState(PATCH_DOWNLOADING, 100);
        return;
    }
    TorrentTotals totals = session.Totals();
    ProgressMeter meter(status, totals.totalSize);
    DownloadWaits waits(timings);
    StallWatch stallWatch(stall);
    for (;;) {
        RaiseOnTorrentError(totals.torrents);
        const bool checking = AnyChecking(totals);
        waits.Saw(totals, checking);
        stallWatch.Saw(totals, checking);
        if (checking) {
            status.SetState(QUEUED_FOR_CHECKING, -1);
        } else {
            meter.Publish(totals);
        }
        // A torrent that finishes or ends its check cuts the wait short.
        session.WaitForChange(totals.changes, kWatchPeriod);
        status.ThrowIfCanceled();
        totals = session.Totals();
        if (totals.allFinished) break;
    }
    waits.Finished();
    // A download that ends before its first round still shows its size.
    meter.Publish(totals);
    status.SetState(PATCH_DOWNLOADING, 100);
}

}  // namespace launcher
