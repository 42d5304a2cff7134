#pragma once
// The two numbers every progress line shows, built one way everywhere.

#include <cstdint>
#include <string>

namespace launcher {

// done × 100 / total with truncating signed division; 0 when the total is 0
// or unknown. A negative total (a size query the player cancelled) gives a
// negative percentage, as the status line has always shown it.
int Percent(std::int64_t done, std::int64_t total);

// " 12MB/40MB" in whole mebibytes, the unit localised ("MegaByte").
std::string SizeText(std::uint64_t doneBytes, std::uint64_t totalBytes);

// "1h 05m left", "3m 20s left", "45s left" at the given rate; empty when the
// rate is 0 or nothing is left. Only the terminal shows it: the window's
// texts stay as they are.
std::string TimeLeftText(std::uint64_t doneBytes, std::uint64_t totalBytes, std::uint64_t bytesPerSecond);

}  // namespace launcher
