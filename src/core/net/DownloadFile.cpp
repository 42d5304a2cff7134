// The update worker's download: chunked, with progress and stop, and with the
// caller's localised error.

#include <cstdint>

#include "core/locale/Localizer.h"
#include "core/net/ChunkedFileWriter.h"
#include "core/net/Http.h"
#include "core/net/TransferLimit.h"
#include "core/net/internal/CurlRequest.h"
#include "core/trace/CallTrace.h"
#include "core/trace/ErrorReport.h"
#include "platform/FileSystem.h"

namespace launcher {
namespace {

constexpr long kHttpOk = 200;

std::uint32_t ChunkSizeFor(const std::filesystem::path& path) {
    TRACE_FUNCTION();
    std::filesystem::path folder = path.parent_path();
    return platform::VolumeBlockSize(folder.empty() ? std::filesystem::path(".") : folder);
}

void ThrowUnlessOk(const CurlRequest& request) {
    TRACE_FUNCTION();
    long status = request.Status();
    if (status != kHttpOk) throw HttpError("HTTP status " + std::to_string(status));
}

// Any failure throws HttpError; a stop asked for by `progress` is none.
void FetchInChunks(const std::string& url, const std::filesystem::path& path, const ProgressCallback& progress,
                   const HttpTimeouts& timeouts) {
    TRACE_FUNCTION();
    CurlRequest request(url, timeouts, LimitFor(timeouts, UINT64_MAX));
    ChunkedFileWriter writer(path, ChunkSizeFor(path), progress);
    CURLcode result = request.Perform([&](std::string_view data) {
        // The body of an error page must not reach the destination.
        ThrowUnlessOk(request);
        return writer.Append(data);
    });
    // A body shorter than its Content-Length ends in CURLE_PARTIAL_FILE here.
    if (result != CURLE_OK) throw HttpError(request.Describe(result));
    ThrowUnlessOk(request);
    writer.Finish();
}

}  // namespace

void DownloadFile(const std::string& url, const std::filesystem::path& path, const ProgressCallback& progress,
                  const std::string& errorKey, const HttpTimeouts& timeouts) {
    TRACE_FUNCTION();
    try {
        FetchInChunks(url, path, progress, timeouts);
    } catch (const HttpError&) {
        RaiseError(getL(errorKey) + "\n" + "File: \"" + url + "\" not found", __LINE__);
    }
}

}  // namespace launcher
