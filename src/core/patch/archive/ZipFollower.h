#pragma once
// Unpacks a ZIP archive while it downloads, when the archive is laid out for
// it: entries one after the other from its first byte, each local header
// carrying its sizes and CRC-32 (no data descriptor), stored or deflated,
// with a plain ASCII file name. The publisher writes whole packs so.
//
// A thread of its own reads only the readable start of the archive (see
// ArrivingArchive), writes each entry where ExtractZip would, never past its
// declared size, and checks its size and CRC-32 as ExtractZip does. Once the
// whole archive is there it holds what it wrote against the central
// directory, as our reader and libzip read it. Anything else (another
// layout, a failed check, a download that ends short, a stop) deletes every
// file it wrote, and the extraction after the download does the work as
// before, with its own errors and questions.

#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/patch/archive/ArrivingArchive.h"
#include "core/patch/archive/FollowedEntry.h"

namespace launcher {

class ZipFollower {
public:
    ZipFollower(std::filesystem::path archive, std::filesystem::path destination, ReadableProbe readable);
    // Stops the thread; every file it wrote goes unless Finish kept it.
    ~ZipFollower();
    ZipFollower(const ZipFollower&) = delete;
    ZipFollower& operator=(const ZipFollower&) = delete;

    // The download is over: what is not readable now never will be.
    void DownloadOver();
    // Waits for the thread (the download must be over). True when every
    // entry came out whole and checked and the directory agrees: its files
    // then stay, and the archive needs no extraction.
    bool Finish();
    // Why it left the archive to the extraction; empty after success or a stop.
    const std::string& Reason() const { return reason_; }

private:
    void Run();
    bool Follow();
    bool Unpack(ArrivingArchive& archive, FollowedEntry& entry);
    bool GiveUp(std::string reason);
    void DeleteWritten();

    const std::filesystem::path archive_, destination_;
    ReadableProbe readable_;
    ArrivalSignals signals_;
    std::vector<FollowedEntry> entries_;  // each one's file may exist
    std::string reason_;
    bool unpacked_ = false;
    bool kept_ = false;
    std::thread thread_;
};

}  // namespace launcher
