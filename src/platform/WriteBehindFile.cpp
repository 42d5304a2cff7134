// The policy is the same everywhere; File's backends do what their system can.
#include "platform/WriteBehindFile.h"

#include <cstring>

namespace launcher::platform {

// Private, so a writer comes only from Create or a move, and error_ starts with the creation's
// result.
WriteBehindFile::WriteBehindFile(File file, std::error_code error) : file_(std::move(file)), error_(error) {}

WriteBehindFile WriteBehindFile::Create(const std::filesystem::path& path, unsigned permissions, bool followLinks) {
    File file = File::CreateForWriting(path, permissions, followLinks);
    const std::error_code error = file.Error();
    if (!file) return WriteBehindFile(File(), error);
    return WriteBehindFile(std::move(file), {});
}

bool WriteBehindFile::Fail() {
    error_ = file_.Error();
    return false;
}

bool WriteBehindFile::Append(const void* data, std::size_t length) {
    // An empty append changes nothing, so a finished file stays finished.
    if (length > 0) finished_ = false;
    const auto* in = static_cast<const char*>(data);
    // Gathered bytes go out first to keep the order. With 1,000,000 gathered, an append of 100,000
    // passes 1,048,576, so the million is written before the rest is copied in.
    if (gathered_ + length > kGather && !WriteGathered()) return false;
    // gathered_ is 0 here: any gathered byte plus a length of kGather would have passed the limit
    // above.
    if (length >= kGather) return WriteAtEnd(in, length);
    if (!gather_) gather_.reset(new char[kGather]);
    std::memcpy(gather_.get() + gathered_, in, length);
    gathered_ += length;
    return gathered_ < kGather || WriteGathered();
}

bool WriteBehindFile::WriteGathered() {
    if (gathered_ == 0) return true;
    const std::size_t length = gathered_;
    gathered_ = 0;
    return WriteAtEnd(gather_.get(), length);
}

bool WriteBehindFile::WriteAtEnd(const char* data, std::size_t length) {
    if (!file_.WriteAt(written_, data, length)) return Fail();
    written_ += length;
    return WriteBack();
}

bool WriteBehindFile::WriteBack() {
    // Only whole stretches are started: after 20 MiB, two are under way and the last 4 MiB wait.
    while (written_ - started_ >= kStretch) {
        file_.StartWriteBack(started_, kStretch);
        started_ += kStretch;
    }
    // With 72 MiB started and none dropped, the first 8 MiB go and 64 MiB stay.
    while (started_ - dropped_ > kKeepBehind) {
        if (!file_.DropWritten(dropped_, kStretch)) return Fail();
        dropped_ += kStretch;
    }
    if (flushEvery_ != 0 && dropped_ - flushed_ >= flushEvery_) {
        if (!file_.Sync()) return Fail();
        flushed_ = dropped_;
    }
    return true;
}

bool WriteBehindFile::Clear() {
    finished_ = false;
    gathered_ = 0;
    written_ = 0;
    started_ = 0;
    dropped_ = 0;
    flushed_ = 0;
    return file_.Truncate(0) || Fail();
}

bool WriteBehindFile::Reserve(std::uint64_t length) {
    finished_ = false;
    return file_.Truncate(length) || Fail();
}

bool WriteBehindFile::Finish() {
    if (finished_) return true;
    if (!WriteGathered()) return false;
    if (!file_.Truncate(written_)) return Fail();
    // Set only after the cut succeeded, so a failed Finish can be tried again.
    finished_ = true;
    return true;
}

// Sync runs even when Finish had nothing to do, because finished_ speaks of the length and not of
// durability.
bool WriteBehindFile::FinishDurably() { return Finish() && (file_.Sync() || Fail()); }

}  // namespace launcher::platform
