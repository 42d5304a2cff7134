#pragma once
// Debian's nginx serving a publication with the repository's configuration
// (deploy/nginx/launcher.conf) on 127.0.0.1, in a prefix folder of its own,
// as a studio would run it but unprivileged and in the foreground.

#include <filesystem>
#include <memory>
#include <string>

#include "harness/ToolProcess.h"

namespace launcher::testing {

class NginxServer {
public:
    // Listens on 127.0.0.1:`port` once started; `folder` takes its
    // configuration, logs and temporary files. `httpDirectives` go into the
    // http block beside the included server (e.g. "limit_rate 25m;").
    NginxServer(const std::filesystem::path& publication, const std::filesystem::path& folder, int port,
                const std::string& httpDirectives = {});
    // Stops it gracefully (SIGQUIT), so that no worker outlives the test.
    ~NginxServer();
    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    // Empty when nginx answers; else why it does not (nginx's own words).
    const std::string& problem() const { return problem_; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
    // One line per request: "<method> <target> <status> <body bytes sent> <range>".
    std::string AccessLog() const;

private:
    std::filesystem::path folder_;
    int port_;
    std::string problem_;
    std::unique_ptr<BackgroundProcess> process_;
};

}  // namespace launcher::testing
