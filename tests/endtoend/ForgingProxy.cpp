/*
 * Answers /info.php itself with one of two fixed texts and passes other GET requests to the
 * upstream server on 127.0.0.1. Answers with status 200 are cached by full target, query included;
 * failures are relayed with their status, or 502 when no answer came, and not kept.
 */
#include "ForgingProxy.h"

#include "support/Utf16.h"

namespace launcher::testing {

ForgingProxy::ForgingProxy(int upstreamPort, std::string packAnswer, std::string versionAnswer)
    : upstreamPort_(upstreamPort), packAnswer_(std::move(packAnswer)), versionAnswer_(std::move(versionAnswer)) {
    server_.server().Get(
        ".*", [this](const httplib::Request& request, httplib::Response& response) { Forward(request, response); });
}

void ForgingProxy::Forward(const httplib::Request& request, httplib::Response& response) {
    if (request.path == "/info.php") {
        ++forged_;
        bool pack = request.target.find("?Pack;") != std::string::npos;
        response.set_content(Utf16(pack ? packAnswer_ : versionAnswer_), "text/plain; charset=utf-16le");
        return;
    }
    std::unique_lock lock(cacheMutex_);
    auto cached = cache_.find(request.target);
    if (cached == cache_.end()) {
        // Other handlers go on while this one downloads. Two may miss together and both fetch;
        // emplace then keeps the first entry.
        lock.unlock();
        httplib::Client upstream("127.0.0.1", upstreamPort_);
        httplib::Result result = upstream.Get(request.target);
        if (!result || result->status != 200) {
            response.status = result ? result->status : 502;
            return;
        }
        lock.lock();
        cached =
            cache_.emplace(request.target, std::pair{result->body, result->get_header_value("Content-Type")}).first;
    }
    response.set_content(cached->second.first, cached->second.second.c_str());
}

}  // namespace launcher::testing
