/*
 * Thins out byte counts into a few log lines: Reached() tells a new tenth once enough time has
 * passed, and Finished() writes the 100% line, after which both stay silent. The log is held by
 * reference, so the std::function passed in must outlive the object.
 */
#include "StepProgress.h"

#include <algorithm>
#include <cstdio>

#include "core/trace/CallTrace.h"

namespace launcher::publish {

StepProgress::StepProgress(const Log& log, std::string step, std::uint64_t total, std::uint64_t fromBytes,
                           std::chrono::milliseconds spacing)
    : log_(log),
      step_(std::move(step)),
      total_(total),
      quiet_(total < fromBytes),
      spacing_(spacing),
      start_(std::chrono::steady_clock::now()),
      lastLine_(start_) {
    TRACE_FUNCTION();
}

void StepProgress::Reached(std::uint64_t done) {
    TRACE_FUNCTION();
    if (quiet_ || total_ == 0 || finished_) return;
    // The last tenth is told by Finished(), with the time.
    const int tenths = static_cast<int>(std::min<std::uint64_t>(done, total_) * 10 / total_);
    // 120 of 250 gives 4, told as 40%.
    if (tenths <= toldTenths_ || tenths >= 10) return;
    const auto now = std::chrono::steady_clock::now();
    // A tenth held back here is not marked as told, so a later call can still report it or a
    // higher one.
    if (now - lastLine_ < spacing_) return;
    log_(step_ + " " + std::to_string(tenths * 10) + "%");
    toldTenths_ = tenths;
    lastLine_ = now;
}

void StepProgress::Finished() {
    TRACE_FUNCTION();
    if (quiet_ || finished_) return;
    finished_ = true;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    char took[32];
    std::snprintf(took, sizeof took, "%.1f s", seconds);
    log_(step_ + " 100% (" + took + ")");
}

}  // namespace launcher::publish
