#include "core/net/internal/CurlRequest.h"

#include <chrono>
#include <mutex>

#include "core/net/SlowServers.h"
#include "core/net/TransferGuard.h"
#include "core/net/internal/ThreadConnections.h"
#include "core/status/UpdateStatus.h"
#include "core/trace/CallTrace.h"
#include "core/trace/ErrorReport.h"

namespace launcher {
namespace {

constexpr long kMaxRedirects = 5;
constexpr const char* kUserAgent = "Varnel";
// The launcher speaks HTTP only; a settings file or a redirect must not make
// it read local files or talk other protocols.
constexpr const char* kAllowedProtocols = "http,https";
// How long a transfer waits for the server at most before it looks at its
// limit and the cancel flag again: a cancel ends a stalled request well
// within a second.
constexpr int kGuardPollMs = 100;

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

void InitializeCurlOnce() {
    TRACE_FUNCTION();
    static std::once_flag once;
    static CURLcode result = CURLE_OK;
    std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
    if (result != CURLE_OK) throw HttpError(std::string("libcurl: ") + curl_easy_strerror(result));
}

template <typename Value>
void SetOption(CURL* handle, CURLoption option, Value value) {
    TRACE_FUNCTION();
    CURLcode result = curl_easy_setopt(handle, option, value);
    if (result != CURLE_OK) throw HttpError(std::string("libcurl option: ") + curl_easy_strerror(result));
}

// One easy handle on a multi handle of its own, taken off and freed on every
// path out.
class MultiTransfer {
public:
    explicit MultiTransfer(CURL* easy) : multi_(curl_multi_init()), easy_(easy) {
        TRACE_FUNCTION();
        if (!multi_ || curl_multi_add_handle(multi_, easy_) != CURLM_OK) {
            if (multi_) curl_multi_cleanup(multi_);
            throw HttpError("libcurl: no multi handle");
        }
    }
    ~MultiTransfer() {
        curl_multi_remove_handle(multi_, easy_);
        curl_multi_cleanup(multi_);
    }
    MultiTransfer(const MultiTransfer&) = delete;
    MultiTransfer& operator=(const MultiTransfer&) = delete;

    // False once the transfer has ended, `result` then holds its outcome.
    bool Step(CURLcode& result) {
        TRACE_FUNCTION();
        int running = 0;
        CURLMcode step = curl_multi_perform(multi_, &running);
        if (step != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            return false;
        }
        if (running > 0) return true;
        result = Outcome();
        return false;
    }

    // Until the server sends something or `timeoutMs` passes.
    void Wait(int timeoutMs) {
        TRACE_FUNCTION();
        curl_multi_poll(multi_, nullptr, 0, timeoutMs, nullptr);
    }

private:
    CURLcode Outcome() {
        TRACE_FUNCTION();
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == easy_) return message->data.result;
        }
        return CURLE_GOT_NOTHING;
    }

    CURLM* multi_;
    CURL* easy_;
};

}  // namespace

const char* RedirectProtocolsFor(std::string_view url) {
    // A request that started encrypted stays encrypted: a redirect to plain
    // http would hand the answer to anyone on the path.
    return StartsWithNoCase(url, "https://") ? "https" : kAllowedProtocols;
}

CurlRequest::CurlRequest(const std::string& url, const HttpTimeouts& timeouts, const TransferLimit& limit)
    : url_(url),
      limit_(limit),
      slowServers_(timeouts.slowServers),
      stopWhen_(timeouts.stopWhen ? timeouts.stopWhen : [] { return IsCanceled(); }) {
    TRACE_FUNCTION();
    InitializeCurlOnce();
    handle_.reset(curl_easy_init());
    if (!handle_) throw HttpError("libcurl: no easy handle");
    CURL* h = handle_.get();
    SetOption(h, CURLOPT_URL, url_.c_str());
    SetOption(h, CURLOPT_ERRORBUFFER, errorText_);
    SetOption(h, CURLOPT_NOSIGNAL, 1L);
    SetOption(h, CURLOPT_USERAGENT, kUserAgent);
    SetOption(h, CURLOPT_PROTOCOLS_STR, kAllowedProtocols);
    SetOption(h, CURLOPT_REDIR_PROTOCOLS_STR, RedirectProtocolsFor(url_));
    SetOption(h, CURLOPT_FOLLOWLOCATION, 1L);
    SetOption(h, CURLOPT_MAXREDIRS, kMaxRedirects);
    SetOption(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeouts.connect.count()));
    SetOption(h, CURLOPT_WRITEFUNCTION, &CurlRequest::ReceiveBody);
    SetOption(h, CURLOPT_WRITEDATA, static_cast<void*>(this));
    SetOption(h, CURLOPT_HEADERFUNCTION, &CurlRequest::ReceiveHeader);
    SetOption(h, CURLOPT_HEADERDATA, static_cast<void*>(this));
    if (CURLSH* connections = ThisThreadsConnections()) SetOption(h, CURLOPT_SHARE, connections);
}

void CurlRequest::UseHeadMethod() {
    TRACE_FUNCTION();
    SetOption(handle_.get(), CURLOPT_NOBODY, 1L);
}

void CurlRequest::OnHeader(HeaderSink sink) {
    TRACE_FUNCTION();
    header_ = std::move(sink);
}

CURLcode CurlRequest::Perform(BodySink body) {
    TRACE_FUNCTION();
    body_ = std::move(body);
    sinkError_ = nullptr;
    endedBySink_ = false;
    headerStatus_ = 0;
    redirectAnnounced_ = false;
    answerHeadersArrived_ = false;
    errorText_[0] = '\0';
    received_ = 0;
    limitPassed_.clear();
    canceled_ = false;
    if (slowServers_ && slowServers_->Missed(url_)) {
        // The server had its chance in this run; the caller hears the same
        // verdict as then, without the wait.
        limitPassed_ = "not asked: the server passed a limit earlier in this run";
        return CURLE_OPERATION_TIMEDOUT;
    }
    CURLcode result = RunGuarded();
    if (result == CURLE_OPERATION_TIMEDOUT && slowServers_) slowServers_->NoteMissed(url_);
    if (sinkError_) std::rethrow_exception(sinkError_);
    if (canceled_) throw UpdateCanceled();
    if (result == CURLE_WRITE_ERROR && endedBySink_) return CURLE_OK;
    return result;
}

CURLcode CurlRequest::RunGuarded() {
    TRACE_FUNCTION();
    MultiTransfer transfer(handle_.get());
    // A server that sends nothing, or a byte now and then, would otherwise
    // hold the caller for ever: libcurl's own guards count any byte as life.
    TransferGuard guard(limit_, TransferGuard::Clock::now());
    CURLcode result = CURLE_OK;
    while (transfer.Step(result)) {
        if (stopWhen_()) {
            canceled_ = true;
            return CURLE_ABORTED_BY_CALLBACK;
        }
        if (auto passed = guard.Check(TransferGuard::Clock::now(), received_)) {
            limitPassed_ = *passed;
            return CURLE_OPERATION_TIMEDOUT;
        }
        transfer.Wait(kGuardPollMs);
    }
    return result;
}

long CurlRequest::Status() const {
    TRACE_FUNCTION();
    long status = 0;
    if (curl_easy_getinfo(handle_.get(), CURLINFO_RESPONSE_CODE, &status) != CURLE_OK) return 0;
    return status;
}

std::string CurlRequest::Describe(CURLcode code) const {
    TRACE_FUNCTION();
    std::string text = !limitPassed_.empty()   ? limitPassed_
                       : errorText_[0] != '\0' ? std::string(errorText_)
                                               : curl_easy_strerror(code);
    return url_ + ": " + text;
}

std::size_t CurlRequest::ReceiveBody(char* data, std::size_t size, std::size_t count, void* self) {
    TRACE_FUNCTION();
    auto* request = static_cast<CurlRequest*>(self);
    std::size_t bytes = size * count;
    request->received_ += bytes;
    // Nothing may unwind through libcurl's C frames: keep the exception for
    // Perform and make curl end the transfer with a short count.
    try {
        if (request->body_ && !request->body_(std::string_view(data, bytes))) {
            request->endedBySink_ = true;
            return bytes == 0 ? 1 : 0;
        }
    } catch (...) {
        request->sinkError_ = std::current_exception();
        return bytes == 0 ? 1 : 0;
    }
    return bytes;
}

std::size_t CurlRequest::ReceiveHeader(char* data, std::size_t size, std::size_t count, void* self) {
    TRACE_FUNCTION();
    auto* request = static_cast<CurlRequest*>(self);
    std::size_t bytes = size * count;
    try {
        request->NoteHeaderLine(std::string_view(data, bytes));
        if (request->header_) request->header_(std::string_view(data, bytes));
    } catch (...) {
        request->sinkError_ = std::current_exception();
        return 0;
    }
    return bytes;
}

void CurlRequest::NoteHeaderLine(std::string_view line) {
    TRACE_FUNCTION();
    if (line.starts_with("HTTP/")) {
        // "HTTP/1.1 200 OK" or "HTTP/2 200": the code follows the first blank.
        std::size_t blank = line.find(' ');
        std::string_view rest = blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1);
        long code = 0;
        for (std::size_t i = 0; i < rest.size() && i < 3 && rest[i] >= '0' && rest[i] <= '9'; ++i) {
            code = code * 10 + (rest[i] - '0');
        }
        headerStatus_ = code;
        redirectAnnounced_ = false;
        answerHeadersArrived_ = false;
        return;
    }
    if (line == "\r\n" || line == "\n") {
        // libcurl follows every 3xx that names a Location; its answer is
        // still to come.
        answerHeadersArrived_ = headerStatus_ >= 200 && !redirectAnnounced_;
        return;
    }
    if (headerStatus_ >= 300 && headerStatus_ < 400 && StartsWithNoCase(line, "location:")) redirectAnnounced_ = true;
}

}  // namespace launcher
