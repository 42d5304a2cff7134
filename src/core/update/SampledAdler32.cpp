/*
 * Computes an Adler-32 over regularly spaced windows of a file instead of all its bytes, which
 * keeps checking very large packs cheap. SampledAdler32 sums `fill` bytes, skips `gap` bytes and
 * repeats to the end of the file, reading through ReadAt in pieces of at most `chunk` bytes. The
 * running sum lives in the result, and progress is reported piece by piece so that the caller can
 * stop the work.
 */
#include "core/update/SampledAdler32.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include <libdeflate.h>

#include "core/trace/CallTrace.h"
#include "platform/UniqueFd.h"

namespace launcher {
namespace {

// Reads up to `size` bytes at `offset`; -1 on error.
ssize_t ReadAt(int fd, unsigned char* buffer, std::size_t size, off_t offset) {
    // A count below `size` means the end of the file was reached, because short reads are
    // continued and interrupted ones repeated. pread takes its own offset, so the descriptor's
    // position plays no part.
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::pread(fd, buffer + done, size - done, offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

}  // namespace

// With fill 4, gap 6 and a file of 25 bytes, the windows are 0 to 3, 10 to 13 and 20 to 23. The
// progress reports are 10, 10 and 5, which add up to the file length although 12 bytes were
// summed. `adler` is the value to continue from; a fresh Adler-32 starts at 1.
SampledAdler32Result SampledAdler32(const std::filesystem::path& path, std::uint32_t adler,
                                    std::int32_t fill, std::int32_t gap, std::uint32_t chunk,
                                    const ProgressCallback& progress) {
    TRACE_FUNCTION();
    SampledAdler32Result result;
    result.adler = adler;
    platform::UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    // A zero `fill` together with a zero `gap` would never advance the outer loop, a zero `chunk`
    // would give an empty buffer that reads like the end of the file, and negative values would
    // turn huge in the unsigned arithmetic below.
    if (file.get() < 0 || fill <= 0 || gap < 0 || chunk == 0) {
        return result;
    }
    off_t length = ::lseek(file.get(), 0, SEEK_END);
    if (length < 0) return result;

    // Widened to 64 bits before adding, since the sum of two large 32-bit values would overflow.
    const std::uint64_t window = static_cast<std::uint64_t>(fill);
    const std::uint64_t stretch = window + static_cast<std::uint64_t>(gap);
    std::vector<unsigned char> buffer(std::min<std::uint64_t>(chunk, window));
    const std::uint64_t fileLength = static_cast<std::uint64_t>(length);

    for (std::uint64_t start = 0; start < fileLength; start += stretch) {
        std::uint64_t end = std::min(fileLength, start + window);
        // Let the kernel fetch the next window while this one is summed.
        if (end < fileLength && start + stretch < fileLength) {
            ::posix_fadvise(file.get(), static_cast<off_t>(start + stretch),
                            static_cast<off_t>(std::min(window, fileLength - start - stretch)),
                            POSIX_FADV_WILLNEED);
        }
        for (std::uint64_t at = start; at < end;) {
            // The last piece of a window is cut to what remains, so no gap byte enters the sum.
            std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), end - at));
            ssize_t n = ReadAt(file.get(), buffer.data(), want, static_cast<off_t>(at));
            if (n < 0) return result;
            if (n == 0) {
                // The file shrank under us; what was summed stands.
                result.ok = true;
                return result;
            }
            result.adler = static_cast<std::uint32_t>(libdeflate_adler32(result.adler, buffer.data(), static_cast<std::size_t>(n)));
            at += static_cast<std::uint64_t>(n);
            std::uint64_t reported = static_cast<std::uint64_t>(n);
            // A window cut short by the end of the file has no gap behind it. After a full one the
            // gap is clipped to the file length, which gives the last report of 5 in the example
            // above.
            if (at == end && end == start + window) {
                // The gap after a full window counts as processed.
                reported += std::min(fileLength, start + stretch) - end;
            }
            if (progress) {
                bool stop = false;
                progress(static_cast<std::uint32_t>(std::min<std::uint64_t>(reported, UINT32_MAX)), stop);
                if (stop) {
                    // A stopped sum covers just the windows read so far, so `ok` is not set on
                    // this path.
                    result.stopped = true;
                    return result;
                }
            }
        }
    }
    result.ok = true;
    return result;
}

}  // namespace launcher
