#pragma once
// An attacker on the path to the update server, on 127.0.0.1: every file
// passes through untouched (the signed release among them), and every
// question of the launcher gets a forged answer.

#include <atomic>
#include <map>
#include <mutex>
#include <string>

#include "support/TestHttpServer.h"

namespace launcher::testing {

class ForgingProxy {
public:
    // Forwards to the server at `upstreamPort` on 127.0.0.1. Pack questions
    // are answered `packAnswer`, version questions `versionAnswer`.
    ForgingProxy(int upstreamPort, std::string packAnswer, std::string versionAnswer);

    std::string url() const { return server_.url("/"); }
    int forgedAnswers() const { return forged_.load(); }

private:
    void Forward(const httplib::Request& request, httplib::Response& response);

    int upstreamPort_;
    std::string packAnswer_;
    std::string versionAnswer_;
    std::atomic<int> forged_{0};
    std::mutex cacheMutex_;
    // Whole files as the server sent them; byte ranges (the web seeds) are
    // cut from these by the test server.
    std::map<std::string, std::pair<std::string, std::string>> cache_;
    TestHttpServer server_;  // last: it stops before the rest goes
};

}  // namespace launcher::testing
