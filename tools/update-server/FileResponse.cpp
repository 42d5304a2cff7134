/*
 * Answers a request with an open file. RespondWithFile opens and measures it, lets RangesFit judge
 * the ranges, then gives httplib a callback that reads pieces on demand.
 */
#include "FileResponse.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "core/trace/CallTrace.h"

namespace launcher::server {
namespace {

constexpr std::size_t kPiece = 64 * 1024;

// Owns the descriptor; copying is deleted because two owners would close it twice.
class OpenFile {
public:
    explicit OpenFile(const std::filesystem::path& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~OpenFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

// A -1 marks the missing side of a range. For a file of 100 bytes, {0, 99} and {90, -1} fit, while
// {0, 100} and {100, -1} do not. A request without ranges passes.
bool RangesFit(const httplib::Ranges& ranges, std::size_t size) {
    TRACE_FUNCTION();
    const auto length = static_cast<ssize_t>(size);
    return std::all_of(ranges.begin(), ranges.end(), [length](const httplib::Range& range) {
        auto [first, last] = range;
        if (first == -1) return last > 0 && length > 0;  // the last `last` bytes
        if (first >= length) return false;
        return last == -1 || (last >= first && last < length);
    });
}

}  // namespace

bool RespondWithFile(const std::filesystem::path& file, const httplib::Request& request, httplib::Response& response,
                     const std::string& contentType) {
    TRACE_FUNCTION();
    auto opened = std::make_shared<OpenFile>(file);
    struct stat status {};
    // The size comes from the descriptor, so it belongs to the very file being read. The S_ISREG
    // test is needed because a folder can be opened for reading too.
    if (opened->fd() < 0 || ::fstat(opened->fd(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
    const auto size = static_cast<std::size_t>(status.st_size);
    if (!RangesFit(request.ranges, size)) {
        response.status = 416;
        response.set_header("Content-Range", "bytes */" + std::to_string(size));
        return true;
    }
    response.set_header("Accept-Ranges", "bytes");
    if (size == 0) {
        response.set_content("", contentType);
        return true;
    }
    response.set_content_provider(
        size, contentType, [opened](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            // httplib calls again with an advanced offset until everything is sent: 150000 bytes
            // go out as 65536, 65536 and 18928.
            std::vector<char> buffer(std::min(length, kPiece));
            ssize_t got = ::pread(opened->fd(), buffer.data(), buffer.size(), static_cast<off_t>(offset));
            // Zero means the file has become shorter than announced; false ends the transfer.
            if (got <= 0) return false;
            return sink.write(buffer.data(), static_cast<std::size_t>(got));
        });
    return true;
}

}  // namespace launcher::server
