/*
 * Downloads a URL straight into a file, counting the bytes against a limit as they arrive. The
 * status is checked only after the file is closed.
 */
#include <optional>

#include "core/net/Http.h"
#include "core/net/OutputFile.h"
#include "core/net/TransferLimit.h"
#include "core/net/internal/CurlRequest.h"
#include "core/trace/CallTrace.h"

namespace launcher {

void CDownloadFile::download(const std::string& url, const std::filesystem::path& path, const HttpTimeouts& timeouts,
                             std::uint64_t maxBytes) {
    TRACE_FUNCTION();
    CurlRequest request(url, timeouts, LimitFor(timeouts, maxBytes));
    // Opened at the first byte of the answer: a failed connection leaves the
    // destination alone, an answer of any status replaces it.
    std::optional<OutputFile> file;
    std::uint64_t received = 0;
    bool tooLong = false;
    CURLcode result = request.Perform([&](std::string_view data) {
        if (!file) file.emplace(path);
        // Subtracting avoids the overflow that received + data.size() could have; received never
        // exceeds maxBytes. With a limit of 10 and 8 received, a block of 3 is refused whole.
        if (data.size() > maxBytes - received) {
            tooLong = true;
            return false;
        }
        received += data.size();
        file->Write(data);
        return true;
    });
    // Tested before the transfer result, so the caller gets this reason whatever Perform returned.
    if (tooLong) throw HttpError(url + ": longer than " + std::to_string(maxBytes) + " bytes");
    if (result != CURLE_OK) throw HttpError(request.Describe(result));
    // An empty body never ran the handler, so the empty file is created here.
    if (!file) file.emplace(path);
    file->Close();
    long status = request.Status();
    if (status != 200) throw HttpError(url + ": HTTP status " + std::to_string(status));
}

}  // namespace launcher
