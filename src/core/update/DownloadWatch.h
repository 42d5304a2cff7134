#pragma once
// Watches a session until every torrent has finished, publishing the download
// progress for the status line in `status`.

#include <chrono>
#include <functional>

#include "core/status/UpdateStatus.h"
#include "core/torrent/StallGuard.h"
#include "core/torrent/TorrentSession.h"
#include "core/update/StageError.h"
#include "core/update/StageTimings.h"

namespace launcher {

// What bounds a download that brings nothing (see StallGuard).
struct StallPolicy {
    std::chrono::milliseconds limit = kDownloadStallLimit;
    // Asked when the download has stalled: true waits another limit, false
    // gives up. Empty: give up.
    std::function<bool()> retry;
};

// A download given up as stalled: its web seeds, the update server, and
// every peer are silent or hold it. Reported as a server that cannot be
// reached ("INTERNET_ERROR_MSG"), with the code of a failed server request.
class DownloadStalled : public StageError {
public:
    explicit DownloadStalled(std::chrono::milliseconds limit);
};

// Starts the session's status thread when it is not running yet. Publishes
// QUEUED_FOR_CHECKING while existing data is checked, then
// PATCH_DOWNLOADING with the share of this run's bytes (never 100 before every
// torrent has finished), the size text and the rate, every 250 ms and as
// soon as a torrent ends its check or finishes. Returns after publishing
// PATCH_DOWNLOADING 100. Throws UpdateCanceled on `status`'s cancel flag and
// raises an error when a torrent stops on a file error (disk full, folder not
// writable), which would otherwise leave the download waiting for ever.
// Throws DownloadStalled when the download brings nothing new within
// `stall.limit` and `stall.retry` gives up.
// `timings` hears how long existing data was checked and how long the
// session took, after the last byte arrived, to call every torrent finished.
void WatchDownload(TorrentSession& session, UpdateStatus& status, const StageTimings& timings = StageTimings(false),
                   const StallPolicy& stall = {});

}  // namespace launcher
