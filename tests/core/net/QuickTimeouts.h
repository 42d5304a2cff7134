#pragma once
// Limits short enough that a dead server fails a test within a second or two.

#include <chrono>

#include "core/net/Http.h"

namespace launcher {

inline const HttpTimeouts kQuickTimeouts{.connect = std::chrono::milliseconds(2000),
                                         .shortAnswer = std::chrono::milliseconds(1000),
                                         .document = std::chrono::milliseconds(1000),
                                         .floorBytes = 1,
                                         .floorWindow = std::chrono::milliseconds(1000)};

}  // namespace launcher
