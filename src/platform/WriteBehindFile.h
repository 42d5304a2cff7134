#pragma once
// A new file written front to back and made durable once, when complete: the
// packs a patch rebuilds. Each stretch is handed to the disk as soon as it is
// written, so the disk works while the next stretches are made and the final
// flush finds little left to write; stretches well behind the end leave the
// file cache once they are on the disk, so a pack of gigabytes neither pushes
// everything else out of the cache nor piles up unwritten.
// Large appends go to the file as they are, without a copy: a whole window
// of a patch is one write.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <system_error>

#include "platform/File.h"

namespace launcher::platform {

// What is still gathered when the writer goes is dropped: Finish writes it.
class WriteBehindFile {
public:
    // Creates or truncates. `followLinks` false refuses a symbolic link at
    // `path` (ELOOP).
    static WriteBehindFile Create(const std::filesystem::path& path, unsigned permissions = 0644,
                                  bool followLinks = true);

    WriteBehindFile(WriteBehindFile&&) noexcept = default;
    WriteBehindFile& operator=(WriteBehindFile&&) noexcept = default;

    bool IsOpen() const { return file_.IsOpen(); }
    explicit operator bool() const { return IsOpen(); }
    // Why the last call failed (the creation included).
    std::error_code Error() const { return error_; }

    bool Append(const void* data, std::size_t length);
    // Drops everything appended: the file is empty again.
    bool Clear();
    // Makes the file `length` bytes long ahead of its data; Finish cuts it
    // back to what was appended.
    bool Reserve(std::uint64_t length);
    // Bytes appended so far.
    std::uint64_t Size() const { return written_ + gathered_; }
    // Writes what is still gathered and cuts the file to Size(). Appending
    // may go on afterwards.
    bool Finish();
    // Finish, then the data and the size on the disk before it returns: the
    // one flush a complete file needs before it may replace another.
    bool FinishDurably();
    // Makes the file durable after every `bytes` that reached the disk, so
    // that FinishDurably waits for little more than the last of them. A
    // disk's flush costs in proportion to what it holds unflushed, up to
    // half a second for a gigabyte here; this spreads that cost over the
    // writing, for a writer whose waits hide behind other work. 0 (the
    // default) flushes once, at the end.
    void FlushEvery(std::uint64_t bytes) { flushEvery_ = bytes; }

private:
    // Short appends are gathered up to this, so that they do not cost a
    // system call each.
    static constexpr std::size_t kGather = 1 << 20;
    // The stretch handed to the disk at a time, and how far behind the end
    // a stretch must be before the writer waits for it and drops it from
    // the cache: far enough that the disk always has the next ones queued.
    static constexpr std::uint64_t kStretch = 8 << 20;
    static constexpr std::uint64_t kKeepBehind = 64 << 20;

    WriteBehindFile(File file, std::error_code error);
    bool WriteGathered();
    bool WriteAtEnd(const char* data, std::size_t length);
    bool WriteBack();
    bool Fail();

    File file_;
    std::error_code error_;
    std::unique_ptr<char[]> gather_;
    std::size_t gathered_ = 0;
    std::uint64_t written_ = 0;
    // Bytes handed to the disk, and bytes dropped from the cache.
    std::uint64_t started_ = 0;
    std::uint64_t dropped_ = 0;
    std::uint64_t flushEvery_ = 0;
    // Bytes made durable by FlushEvery's flushes.
    std::uint64_t flushed_ = 0;
    // The file is cut to Size() and nothing changed since: a second Finish
    // (the owner's, on its way out) must not touch the flushed file again,
    // or the next flush would wait for the file system's journal.
    bool finished_ = false;
};

}  // namespace launcher::platform
