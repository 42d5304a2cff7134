// The update server's short answers and status probes.

#include <algorithm>

#include "core/net/CurlRequest.h"
#include "core/net/Http.h"
#include "core/trace/CallTrace.h"

namespace launcher {
namespace {

// Failures that mean no server could be reached at all, as opposed to a
// server that answered badly.
bool NeverConnected(CURLcode result, const CurlRequest& request) {
    TRACE_FUNCTION();
    switch (result) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT: return true;
    case CURLE_OPERATION_TIMEDOUT: return !request.Connected();
    default: return false;
    }
}

}  // namespace

std::optional<ShortAnswer> FetchShortAnswer(const std::string& url, std::size_t maxBytes,
                                            const HttpTimeouts& timeouts) {
    TRACE_FUNCTION();
    CurlRequest request(url, timeouts);
    ShortAnswer answer;
    CURLcode result = request.Perform([&](std::string_view data) {
        std::size_t take = std::min(data.size(), maxBytes - answer.body.size());
        answer.body.append(data.substr(0, take));
        return answer.body.size() < maxBytes;
    });
    if (NeverConnected(result, request)) return std::nullopt;
    if (result != CURLE_OK) throw HttpError(request.Describe(result));
    answer.status = request.Status();
    return answer;
}

long HeadStatus(const std::string& url, const HttpTimeouts& timeouts) {
    TRACE_FUNCTION();
    try {
        CurlRequest request(url, timeouts);
        request.UseHeadMethod();
        if (request.Perform(nullptr) != CURLE_OK) return -1;
        return request.Status();
    } catch (const HttpError&) {
        return -1;
    }
}

}  // namespace launcher
