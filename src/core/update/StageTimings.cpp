#include "core/update/StageTimings.h"

#include "core/trace/Log.h"

namespace launcher {
namespace {

long long Milliseconds(StageTimings::Clock::duration span) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(span).count();
}

std::string TimingLine(const std::string& name, long long startMs, long long durationMs) {
    return "timing: " + name + " at " + std::to_string(startMs) + " ms took " + std::to_string(durationMs) + " ms";
}

}  // namespace

StageTimings::StageTimings(bool enabled) : enabled_(enabled), origin_(Clock::now()) {}

StageTimings::Stage::Stage(const StageTimings& owner, std::string name)
    : owner_(owner), name_(std::move(name)), start_(Clock::now()) {}

// Also written when the stage ends by an exception: the trace then shows how
// far the run got and how long the failing stage took.
StageTimings::Stage::~Stage() { owner_.Record(name_, start_, Clock::now()); }

void StageTimings::Record(const std::string& name, Clock::time_point start, Clock::time_point end) const {
    if (!enabled_) return;
    LogLine(TimingLine(name, Milliseconds(start - origin_), Milliseconds(end - start)));
}

}  // namespace launcher
