#include "core/patch/archive/ArrivingArchive.h"

#include "core/trace/CallTrace.h"

namespace launcher {
namespace {

// How often a waiting reader asks the download again. A piece of a fast
// download arrives every few milliseconds; asking costs one call into the
// torrent library.
constexpr auto kPollPeriod = std::chrono::milliseconds(4);
// Checked bytes reach the file within moments; a write that takes longer
// than this after the download is over has failed, and the download says so.
constexpr auto kLongestWrite = std::chrono::seconds(30);

}  // namespace

void ArrivalSignals::Stop() {
    TRACE_FUNCTION();
    Raise(stopped_);
}

void ArrivalSignals::DownloadOver() {
    TRACE_FUNCTION();
    Raise(over_);
}

void ArrivalSignals::Raise(std::atomic<bool>& flag) {
    TRACE_FUNCTION();
    {
        std::lock_guard lock(mutex_);
        flag = true;
    }
    raised_.notify_all();
}

void ArrivalSignals::Pause(std::chrono::milliseconds period) const {
    TRACE_FUNCTION();
    std::unique_lock lock(mutex_);
    const bool overBefore = over_;
    raised_.wait_for(lock, period, [&] { return stopped_.load() || over_.load() != overBefore; });
}

ArrivingArchive::ArrivingArchive(std::filesystem::path path, ReadableProbe readable, const ArrivalSignals& signals)
    : path_(std::move(path)), readable_(std::move(readable)), signals_(signals) {}

bool ArrivingArchive::WaitFor(std::uint64_t end) {
    TRACE_FUNCTION();
    std::optional<std::chrono::steady_clock::time_point> overSince;
    for (;;) {
        if (signals_.Stopped()) return false;
        // Read before asking: what was neither readable nor coming when the
        // download ended never will be.
        const bool over = signals_.Over();
        known_ = readable_();
        if (known_.total != 0 && end > known_.total) return false;
        if (end <= known_.bytes) break;
        if (over) {
            const auto now = std::chrono::steady_clock::now();
            if (!overSince) overSince = now;
            if (end > known_.coming || now - *overSince > kLongestWrite) return false;
        }
        signals_.Pause(kPollPeriod);
    }
    if (!file_) file_ = platform::File::OpenForReading(path_);
    return static_cast<bool>(file_);
}

bool ArrivingArchive::ReadAt(std::uint64_t offset, void* buffer, std::size_t length) {
    TRACE_FUNCTION();
    if (offset + length < offset) return false;
    if (offset + length > known_.bytes && !WaitFor(offset + length)) return false;
    return file_.ReadAt(offset, buffer, length);
}

std::optional<std::uint64_t> ArrivingArchive::WaitForAll() {
    TRACE_FUNCTION();
    known_ = readable_();
    if (known_.total == 0 || !WaitFor(known_.total)) return std::nullopt;
    return known_.total;
}

}  // namespace launcher
