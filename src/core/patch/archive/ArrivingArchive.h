#pragma once
// An archive whose bytes arrive front to back while it is read: the download
// says how much of its start is readable (checked already), and a read waits
// for its bytes. Nothing past that readable start is ever read, so a reader
// never sees bytes that have not passed the download's own checks.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>

#include "platform/File.h"

namespace launcher {

// How much of the archive is readable: its first `bytes` of `total`, and the
// first `coming` (at least `bytes`) that are checked and on their way to the
// file: those come even after the download is over.
struct ReadableStart {
    std::uint64_t bytes = 0;
    std::uint64_t coming = 0;
    std::uint64_t total = 0;
};
using ReadableProbe = std::function<ReadableStart()>;

// What the owner tells a waiting reader: stop now, or the download is over
// (what is not readable then never will be).
class ArrivalSignals {
public:
    void Stop();
    void DownloadOver();
    bool Stopped() const { return stopped_.load(); }
    bool Over() const { return over_.load(); }
    // Sleeps `period` or until a new signal comes.
    void Pause(std::chrono::milliseconds period) const;

private:
    void Raise(std::atomic<bool>& flag);

    std::atomic<bool> stopped_{false}, over_{false};
    mutable std::mutex mutex_;
    mutable std::condition_variable raised_;
};

class ArrivingArchive {
public:
    ArrivingArchive(std::filesystem::path path, ReadableProbe readable, const ArrivalSignals& signals);

    // Exactly `length` bytes at `offset`, once they are readable. False when
    // the reader was stopped, the download ended without them, they lie past
    // the archive's end, or the file cannot be read.
    bool ReadAt(std::uint64_t offset, void* buffer, std::size_t length);
    // Waits for the whole archive; its size, or none when it never came whole.
    std::optional<std::uint64_t> WaitForAll();

private:
    // Waits until [0, end) is readable.
    bool WaitFor(std::uint64_t end);

    std::filesystem::path path_;
    ReadableProbe readable_;
    const ArrivalSignals& signals_;
    ReadableStart known_;
    // Opened at the first read: the download makes the file when its first
    // piece arrives.
    platform::File file_;
};

}  // namespace launcher
