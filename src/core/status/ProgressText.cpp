/*
 * Turns byte counts and a rate into the short texts of a progress line with integer arithmetic,
 * cutting sizes down to whole mebibytes and rounding the time left up.
 */
#include "core/status/ProgressText.h"

#include "core/locale/Localizer.h"
#include "core/trace/CallTrace.h"

namespace launcher {

int Percent(std::int64_t done, std::int64_t total) { return total == 0 ? 0 : static_cast<int>(done * 100 / total); }

std::string SizeText(std::uint64_t doneBytes, std::uint64_t totalBytes) {
    TRACE_FUNCTION();
    const std::string unit = getL("MegaByte");
    return " " + std::to_string(doneBytes >> 20) + unit + "/" + std::to_string(totalBytes >> 20) + unit;
}

std::string TimeLeftText(std::uint64_t doneBytes, std::uint64_t totalBytes, std::uint64_t bytesPerSecond) {
    if (bytesPerSecond == 0 || doneBytes >= totalBytes) return {};
    // Rounds up: 100 bytes left at 30 per second give (100 + 29) / 30 = 4 seconds. The test above
    // keeps the subtraction from wrapping.
    const std::uint64_t seconds = (totalBytes - doneBytes + bytesPerSecond - 1) / bytesPerSecond;
    auto twoDigits = [](std::uint64_t value) { return (value < 10 ? "0" : "") + std::to_string(value); };
    if (seconds >= 3600) return std::to_string(seconds / 3600) + "h " + twoDigits(seconds / 60 % 60) + "m left";
    if (seconds >= 60) return std::to_string(seconds / 60) + "m " + twoDigits(seconds % 60) + "s left";
    return std::to_string(seconds) + "s left";
}

}  // namespace launcher
