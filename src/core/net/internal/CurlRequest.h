#pragma once
// One HTTP request on a libcurl easy handle, set up the way every request of
// the launcher goes out. Internal to the net module.

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <curl/curl.h>

#include "core/net/Http.h"
#include "core/net/TransferLimit.h"

namespace launcher {

// The protocols a redirect of `url` may lead to.
const char* RedirectProtocolsFor(std::string_view url);

class CurlRequest {
public:
    // Receives the body as it arrives; returning false ends the transfer
    // early, which perform() does not count as a failure.
    using BodySink = std::function<bool(std::string_view data)>;
    // Receives each header line of each answer (redirects included), "\r\n" kept.
    using HeaderSink = std::function<void(std::string_view line)>;

    // `limit` bounds the whole transfer; HttpTimeouts gives the connect time-out.
    CurlRequest(const std::string& url, const HttpTimeouts& timeouts, const TransferLimit& limit);
    CurlRequest(const CurlRequest&) = delete;
    CurlRequest& operator=(const CurlRequest&) = delete;

    void UseHeadMethod();
    void OnHeader(HeaderSink sink);

    // Runs the transfer. An exception thrown by a sink ends it and is
    // rethrown here; a sink's early end gives CURLE_OK. Passing the limit
    // gives CURLE_OPERATION_TIMEDOUT, and so does a server that passed one
    // earlier in the run (HttpTimeouts::slowServers), without a request; the
    // run's cancel flag, UpdateCanceled.
    CURLcode Perform(BodySink body);

    long Status() const;  // 0 while no answer came
    // True once the whole header block of the answer that ends the request
    // has arrived: not an interim 1xx, not a redirect that is followed. Every
    // failure before then means the request never opened.
    bool AnswerHeadersArrived() const { return answerHeadersArrived_; }
    // The error text of a failed Perform, for messages.
    std::string Describe(CURLcode code) const;

private:
    // Runs the handle on a multi handle of its own, so that the limit and the
    // cancel flag are looked at every few hundred milliseconds however quiet
    // the server is (curl_easy_perform waits up to a second between looks).
    CURLcode RunGuarded();
    static std::size_t ReceiveBody(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t ReceiveHeader(char* data, std::size_t size, std::size_t count, void* self);
    void NoteHeaderLine(std::string_view line);

    struct EasyCleanup {
        void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
    };
    std::unique_ptr<CURL, EasyCleanup> handle_;
    std::string url_;
    TransferLimit limit_;
    SlowServers* slowServers_;
    std::uint64_t received_ = 0;  // body bytes of this Perform
    std::string limitPassed_;     // why the limit ended the transfer, for Describe
    bool canceled_ = false;
    std::function<bool()> stopWhen_;
    BodySink body_;
    HeaderSink header_;
    std::exception_ptr sinkError_;
    bool endedBySink_ = false;
    long headerStatus_ = 0;  // of the answer whose headers are arriving
    bool redirectAnnounced_ = false;
    bool answerHeadersArrived_ = false;
    char errorText_[CURL_ERROR_SIZE] = {};
};

}  // namespace launcher
