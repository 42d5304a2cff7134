#include "core/patch/vcdiff/PatchFile.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "core/patch/vcdiff/DictionaryInput.h"
#include "core/patch/vcdiff/OutputInterface.h"
#include "core/patch/vcdiff/VCDiffStreamingDecoder.h"
#include "core/status/UpdateStatus.h"
#include "core/trace/CallTrace.h"
#include "core/trace/ErrorReport.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/WriteBehindFile.h"

namespace launcher {
namespace {

using platform::File;

// The current file, read only where the delta copies from it. Long copies
// are read straight into the window being decoded. Short ones, which
// encoders emit by the hundred thousand for structured data, are served from
// a small cache of aligned read units so that each does not cost a system
// call.
class CSourceFile {
public:
    CSourceFile(const std::filesystem::path& path, std::uint32_t readUnit)
        : file_(File::OpenForReading(path)),
          readUnit_(readUnit),
          cacheSlots_(std::max<std::size_t>(1, kCacheBytes / readUnit)) {
        TRACE_FUNCTION();
        if (!file_) RaiseError("FILEACCESS_ERROR_MSG", __LINE__);
    }

    std::uint64_t size() {
        TRACE_FUNCTION();
        std::optional<std::uint64_t> size = file_.Size();
        if (!size) RaiseError("FILEACCESS_ERROR_MSG", __LINE__);
        return *size;
    }

    // Appends `length` bytes from `offset`; RaiseError 1924 when the file ends first.
    void write(vcdiff::TargetWindow& out, std::uint64_t offset, std::uint64_t length) {
        TRACE_FUNCTION();
        if (length >= 2 * std::uint64_t{readUnit_}) {
            ReadStraight(out, offset, length);
            return;
        }
        while (length > 0) {
            const std::size_t within = static_cast<std::size_t>(offset % readUnit_);
            const CachedUnit unit = Unit(offset / readUnit_);
            if (unit.length <= within) RaiseError("UPDATE_ERROR_MSG", kLineSourceTooShort);
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(length, unit.length - within));
            out.append(unit.bytes + within, n);
            offset += n;
            length -= n;
        }
    }

private:
    static constexpr std::size_t kCacheBytes = 1 << 20;

    struct CachedUnit {
        const char* bytes;
        std::size_t length;  // short at the end of the file
    };

    // One read for the whole stretch, straight into the window: a copy of an
    // unchanged stretch costs what reading it costs. The next stretch of the
    // same length is asked for ahead, as deltas walk the file front to back,
    // so that the disk reads it while this window is checked and written.
    void ReadStraight(vcdiff::TargetWindow& out, std::uint64_t offset, std::uint64_t length) {
        TRACE_FUNCTION();
        std::uint64_t done = 0;
        while (done < length) {
            const std::optional<std::size_t> got =
                file_.ReadSomeAt(offset + done, out.Tail(), static_cast<std::size_t>(length - done));
            if (!got) RaiseError("FILEACCESS_ERROR_MSG", __LINE__);
            if (*got == 0) RaiseError("UPDATE_ERROR_MSG", kLineSourceTooShort);
            out.Commit(*got);
            done += *got;
        }
        file_.ReadAhead(offset + length, length);
    }

    // Read unit number `index` of the file, from the cache or read into it.
    CachedUnit Unit(std::uint64_t index) {
        if (!cache_) {
            cache_.reset(new char[cacheSlots_ * readUnit_]);
            slots_.assign(cacheSlots_, Slot{});
        }
        const std::size_t slotIndex = static_cast<std::size_t>(index % cacheSlots_);
        Slot& slot = slots_[slotIndex];
        char* bytes = cache_.get() + slotIndex * readUnit_;
        if (!slot.filled || slot.index != index) {
            slot.filled = false;
            std::size_t length = 0;
            while (length < readUnit_) {
                const std::optional<std::size_t> got =
                    file_.ReadSomeAt(index * readUnit_ + length, bytes + length, readUnit_ - length);
                if (!got) RaiseError("FILEACCESS_ERROR_MSG", __LINE__);
                if (*got == 0) break;
                length += *got;
            }
            slot = Slot{true, index, length};
        }
        return {bytes, slot.length};
    }

    struct Slot {
        bool filled = false;
        std::uint64_t index = 0;
        std::size_t length = 0;
    };

    File file_;
    std::uint32_t readUnit_;
    std::size_t cacheSlots_;
    std::unique_ptr<char[]> cache_;
    std::vector<Slot> slots_;
};

// The new file. Its size is always the end of the data decoded so far;
// space reserved ahead of it is cut off when the file is finished. It is
// written behind the decoding and flushed once, at the end: the move into
// place that follows needs it on the disk, and one flush of a finished file
// costs less than a flush per window.
class CTargetFile {
public:
    explicit CTargetFile(const std::filesystem::path& path) : file_(platform::WriteBehindFile::Create(path)) {
        TRACE_FUNCTION();
        if (!file_) RaiseError("UPDATE_ERROR_MSG", kLineTargetNotCreated);
    }

    ~CTargetFile() {
        TRACE_FUNCTION();
        // Nothing to report from here: a short file is found by the caller's checks.
        file_.Finish();
    }
    CTargetFile(const CTargetFile&) = delete;
    CTargetFile& operator=(const CTargetFile&) = delete;

    void append(const char* data, std::size_t n) {
        TRACE_FUNCTION();
        if (!file_.Append(data, n)) RaiseError("FILEACCESS_ERROR_MSG", __LINE__);
    }

    void push_back(char byte) {
        TRACE_FUNCTION();
        append(&byte, 1);
    }

    void clear() {
        TRACE_FUNCTION();
        if (!file_.Clear()) RaiseError("FILEACCESS_ERROR_MSG", __LINE__);
    }

    std::uint64_t size() const { return file_.Size(); }

    void reserve(std::uint64_t newLength) {
        TRACE_FUNCTION();
        if (!file_.Reserve(newLength)) RaiseError("FILEACCESS_ERROR_MSG", __LINE__);
    }

    // The last bytes are written and everything flushed here; a failure is
    // the patch's failure.
    void Finish() {
        TRACE_FUNCTION();
        if (!file_.FinishDurably()) RaiseError("FILEACCESS_ERROR_MSG", __LINE__);
    }

private:
    platform::WriteBehindFile file_;
};

}  // namespace

void PatchFile(const std::filesystem::path& source, const std::filesystem::path& delta,
               const std::filesystem::path& target, const ProgressCallback& progress) {
    TRACE_FUNCTION();
    const std::uint32_t readUnit = std::max<std::uint32_t>(platform::VolumeBlockSize(delta), 512);
    CSourceFile sourceFile(source, readUnit);
    File deltaFile = File::OpenForReading(delta);
    if (!deltaFile) RaiseError("FILEACCESS_ERROR_MSG", __LINE__);
    CTargetFile targetFile(target);

    vcdiff::DictionaryOver<CSourceFile> dictionary(&sourceFile);
    vcdiff::OutputOver<CTargetFile> output(&targetFile);
    vcdiff::VCDiffStreamingDecoder decoder;
    decoder.SetAllowVcdTarget(false);
    decoder.StartDecoding(&dictionary);
    decoder.SetMaximumTargetFileSize(0xFFFFFFFFu);

    std::unique_ptr<char[]> piece(new char[readUnit]);
    std::uint64_t deltaOffset = 0;
    for (;;) {
        const std::optional<std::size_t> got = deltaFile.ReadSomeAt(deltaOffset, piece.get(), readUnit);
        if (!got) RaiseError("FILEACCESS_ERROR_MSG", __LINE__);
        if (*got == 0) break;
        deltaOffset += *got;
        if (!decoder.DecodeChunk(piece.get(), *got, &output)) RaiseError("UPDATE_ERROR_MSG", kLineDeltaRefused);
        bool stop = false;
        if (progress) progress(static_cast<std::uint32_t>(*got), stop);
        if (stop) throw UpdateCanceled();
        ThrowIfCanceled();
    }
    // A delta that ends inside a window would leave a short target that looks
    // finished; refuse it like any other bad delta.
    if (!decoder.FinishDecoding()) RaiseError("UPDATE_ERROR_MSG", kLineDeltaRefused);
    targetFile.Finish();
}

}  // namespace launcher
