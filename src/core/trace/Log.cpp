/*
 * Passes each line to one process-wide sink, or to standard error while none is set, with one
 * mutex guarding both the swap and the write.
 */
#include "core/trace/Log.h"

#include <cstdio>
#include <mutex>
#include <utility>

namespace launcher {
namespace {

struct SinkSlot {
    std::mutex mutex;
    LogSink sink;
};

SinkSlot& Slot() {
    // Built on first use, so it is ready however early a line is logged.
    static SinkSlot slot;
    return slot;
}

void ToStandardError(std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
}

}  // namespace

void SetLogSink(LogSink sink) {
    SinkSlot& slot = Slot();
    std::lock_guard lock(slot.mutex);
    slot.sink = std::move(sink);
}

void LogLine(std::string_view line) {
    SinkSlot& slot = Slot();
    // Held while writing too, so lines of two threads never interleave.
    std::lock_guard lock(slot.mutex);
    if (slot.sink) {
        // Runs under the mutex, so a sink must not call LogLine or SetLogSink.
        slot.sink(line);
    } else {
        ToStandardError(line);
    }
}

}  // namespace launcher
