// The update server's short answers and status probes.

#include <algorithm>

#include "core/net/Http.h"
#include "core/net/TransferLimit.h"
#include "core/net/internal/CurlRequest.h"
#include "core/trace/CallTrace.h"
#include "core/trace/Log.h"

namespace launcher {

std::optional<ShortAnswer> FetchShortAnswer(const std::string& url, std::size_t maxBytes,
                                            const HttpTimeouts& timeouts) {
    TRACE_FUNCTION();
    CurlRequest request(url, timeouts, LimitFor(timeouts, maxBytes));
    ShortAnswer answer;
    CURLcode result = request.Perform([&](std::string_view data) {
        std::size_t take = std::min(data.size(), maxBytes - answer.body.size());
        answer.body.append(data.substr(0, take));
        return answer.body.size() < maxBytes;
    });
    if (result != CURLE_OK && (!request.AnswerHeadersArrived() || result == CURLE_OPERATION_TIMEDOUT)) {
        // Opening a request means sending it and reading the answer's
        // headers; whatever breaks on the way (name, connect, TLS, a reset,
        // an empty or garbled reply) is a server that could not be reached,
        // which the caller probes for and may retry. So is one that has not
        // sent its whole answer by the deadline: a server that trickles its
        // answer would otherwise hold the caller as long as it likes.
        LogLine("No answer from " + request.Describe(result));
        return std::nullopt;
    }
    if (result != CURLE_OK) throw HttpError(request.Describe(result));
    answer.status = request.Status();
    return answer;
}

long HeadStatus(const std::string& url, const HttpTimeouts& timeouts) {
    TRACE_FUNCTION();
    try {
        CurlRequest request(url, timeouts, LimitFor(timeouts, 0));
        request.UseHeadMethod();
        if (request.Perform(nullptr) != CURLE_OK) return -1;
        return request.Status();
    } catch (const HttpError&) {
        return -1;
    }
}

}  // namespace launcher
