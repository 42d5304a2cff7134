#pragma once
#include <cstdint>
#include <functional>

namespace launcher {

// Called after each piece of work with the bytes just processed; the callee
// sets `stop` to ask the caller to stop as soon as it can.
using ProgressCallback = std::function<void(std::uint32_t bytes, bool& stop)>;

}  // namespace launcher
