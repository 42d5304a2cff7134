#include "core/protocol/SampledAdler32.h"

#include <libdeflate.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "core/trace/CallTrace.h"
#include "platform/File.h"

namespace launcher {
namespace {

// Reads of one block each cost a system call per few KiB, which outweighs the
// summing many times over on a game of many packs; whole blocks up to this
// much are read at once.
constexpr std::uint64_t kLargestRead = 1024 * 1024;

std::uint64_t ReadUnit(std::uint32_t chunk) { return std::max<std::uint64_t>(chunk, kLargestRead / chunk * chunk); }

}  // namespace

SampledAdler32Result SampledAdler32(const std::filesystem::path& path, std::uint32_t adler, std::int32_t fill,
                                    std::int32_t gap, std::uint32_t chunk, const ProgressCallback& progress) {
    TRACE_FUNCTION();
    SampledAdler32Result result;
    result.adler = adler;
    platform::File file = platform::File::OpenForReading(path);
    if (!file || fill <= 0 || gap < 0 || chunk == 0) {
        return result;
    }
    std::optional<std::uint64_t> length = file.Size();
    if (!length) return result;

    const std::uint64_t window = static_cast<std::uint64_t>(fill);
    const std::uint64_t stretch = window + static_cast<std::uint64_t>(gap);
    std::vector<unsigned char> buffer(std::min<std::uint64_t>(ReadUnit(chunk), window));
    const std::uint64_t fileLength = *length;
    // Files of the system's own (under /proc) report no length; one that also
    // refuses a read is unreadable, not empty.
    unsigned char probe = 0;
    if (fileLength == 0 && !file.ReadSomeAt(0, &probe, 1)) return result;

    for (std::uint64_t start = 0; start < fileLength; start += stretch) {
        std::uint64_t end = std::min(fileLength, start + window);
        // Let the kernel fetch the next window while this one is summed.
        if (end < fileLength && start + stretch < fileLength) {
            file.ReadAhead(start + stretch, std::min(window, fileLength - start - stretch));
        }
        for (std::uint64_t at = start; at < end;) {
            std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), end - at));
            std::optional<std::size_t> got = file.ReadSomeAt(at, buffer.data(), want);
            if (!got) return result;
            const std::size_t n = *got;
            if (n == 0) {
                // The file shrank under us; what was summed stands.
                result.ok = true;
                return result;
            }
            result.adler = static_cast<std::uint32_t>(libdeflate_adler32(result.adler, buffer.data(), n));
            at += n;
            std::uint64_t reported = n;
            if (at == end && end == start + window) {
                // The gap after a full window counts as processed.
                reported += std::min(fileLength, start + stretch) - end;
            }
            if (progress) {
                bool stop = false;
                progress(static_cast<std::uint32_t>(std::min<std::uint64_t>(reported, UINT32_MAX)), stop);
                if (stop) {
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
