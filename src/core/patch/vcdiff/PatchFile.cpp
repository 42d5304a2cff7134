#include "core/patch/vcdiff/PatchFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "core/patch/vcdiff/DictionaryInput.h"
#include "core/patch/vcdiff/OutputInterface.h"
#include "core/patch/vcdiff/VCDiffStreamingDecoder.h"
#include "platform/FileSystem.h"
#include "core/status/UpdateStatus.h"
#include "core/trace/CallTrace.h"
#include "core/trace/ErrorReport.h"

namespace launcher {
namespace {

// One open descriptor, closed on every way out.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

private:
    int fd_;
};

int OpenForReading(const std::filesystem::path& path) {
    TRACE_FUNCTION();
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

// Up to `length` bytes at `offset`; 0 at the end of the file; -1 on error.
ssize_t ReadAt(int fd, char* into, std::size_t length, std::uint64_t offset) {
    ssize_t got = 0;
    do {
        got = ::pread(fd, into, length, static_cast<off_t>(offset));
    } while (got < 0 && errno == EINTR);
    return got;
}

// The current file, read only where the delta copies from it, one read unit
// at a time, straight into the window being decoded.
class CSourceFile {
public:
    CSourceFile(const std::filesystem::path& path, std::uint32_t readUnit)
        : file_(OpenForReading(path)), readUnit_(readUnit) {
        TRACE_FUNCTION();
        if (!file_.valid()) RaiseError("FILEACCESS_ERROR_MSG", __LINE__);
    }

    std::uint64_t size() {
        TRACE_FUNCTION();
        struct stat info {};
        if (::fstat(file_.get(), &info) != 0) RaiseError("FILEACCESS_ERROR_MSG", __LINE__);
        return static_cast<std::uint64_t>(info.st_size);
    }

    void write(vcdiff::TargetWindow& out, std::uint64_t offset, std::uint64_t length) {
        TRACE_FUNCTION();
        std::uint64_t done = 0;
        while (done < length) {
            const std::size_t piece =
                static_cast<std::size_t>(std::min<std::uint64_t>(readUnit_, length - done));
            const ssize_t got = ReadAt(file_.get(), out.tail(), piece, offset + done);
            if (got < 0) RaiseError("FILEACCESS_ERROR_MSG", __LINE__);
            if (got == 0) RaiseError("UPDATE_ERROR_MSG", 1924);
            out.Commit(static_cast<std::size_t>(got));
            done += static_cast<std::uint64_t>(got);
        }
    }

private:
    FileDescriptor file_;
    std::uint32_t readUnit_;
};

// The new file. Its position is always the end of the data decoded so far;
// space reserved ahead of it is cut off when the file is closed.
class CTargetFile {
public:
    explicit CTargetFile(const std::filesystem::path& path)
        : file_(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)) {
        TRACE_FUNCTION();
        if (!file_.valid()) RaiseError("UPDATE_ERROR_MSG", 1863);
    }

    ~CTargetFile() {
        TRACE_FUNCTION();
        // Nothing to report from here: a short file is found by the caller's checks.
        [[maybe_unused]] const int result = ::ftruncate(file_.get(), static_cast<off_t>(position_));
    }
    CTargetFile(const CTargetFile&) = delete;
    CTargetFile& operator=(const CTargetFile&) = delete;

    void append(const char* data, std::size_t n) {
        TRACE_FUNCTION();
        while (n > 0) {
            const ssize_t written = ::pwrite(file_.get(), data, n, static_cast<off_t>(position_));
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) RaiseError("FILEACCESS_ERROR_MSG", __LINE__);
            data += written;
            n -= static_cast<std::size_t>(written);
            position_ += static_cast<std::uint64_t>(written);
        }
    }

    void push_back(char byte) {
        TRACE_FUNCTION();
        append(&byte, 1);
    }

    void clear() {
        TRACE_FUNCTION();
        if (::ftruncate(file_.get(), 0) != 0) RaiseError("FILEACCESS_ERROR_MSG", __LINE__);
        position_ = 0;
    }

    std::uint64_t size() const { return position_; }

    void reserve(std::uint64_t newLength) {
        TRACE_FUNCTION();
        if (::ftruncate(file_.get(), static_cast<off_t>(newLength)) != 0) {
            RaiseError("FILEACCESS_ERROR_MSG", __LINE__);
        }
    }

private:
    FileDescriptor file_;
    std::uint64_t position_ = 0;
};

}  // namespace

void PatchFile(const std::filesystem::path& source, const std::filesystem::path& delta,
               const std::filesystem::path& target, const ProgressCallback& progress) {
    TRACE_FUNCTION();
    const std::uint32_t readUnit = std::max<std::uint32_t>(platform::VolumeBlockSize(delta), 512);
    CSourceFile sourceFile(source, readUnit);
    FileDescriptor deltaFile(OpenForReading(delta));
    if (!deltaFile.valid()) RaiseError("FILEACCESS_ERROR_MSG", __LINE__);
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
        const ssize_t got = ReadAt(deltaFile.get(), piece.get(), readUnit, deltaOffset);
        if (got < 0) RaiseError("FILEACCESS_ERROR_MSG", __LINE__);
        if (got == 0) break;
        deltaOffset += static_cast<std::uint64_t>(got);
        if (!decoder.DecodeChunk(piece.get(), static_cast<std::size_t>(got), &output)) {
            RaiseError("UPDATE_ERROR_MSG", 1959);
        }
        bool stop = false;
        if (progress) progress(static_cast<std::uint32_t>(got), stop);
        if (stop) throw UpdateCanceled();
        ThrowIfCanceled();
    }
    // A delta that ends inside a window would leave a short target that looks
    // finished; refuse it like any other bad delta.
    if (!decoder.FinishDecoding()) RaiseError("UPDATE_ERROR_MSG", 1959);
}

}  // namespace launcher
