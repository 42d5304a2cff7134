/*
 * Runs nginx as a child process on configuration files written into one folder, and waits until it
 * answers over HTTP. A missing nginx, or one that does not come up, is recorded in problem_
 * instead of thrown, so a caller has to look at problem() before using the server. The child lives
 * as long as the object, and its access log is read back from the same folder.
 */
#include "harness/NginxServer.h"

#include <httplib.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "support/TempDir.h"

namespace launcher::testing {
namespace fs = std::filesystem;

namespace {

// Gives an empty path when neither place has nginx; the constructor turns that into problem_.
fs::path NginxProgram() {
    for (const char* candidate : {"/usr/sbin/nginx", "/usr/bin/nginx"}) {
        if (fs::exists(candidate)) return candidate;
    }
    return {};
}

std::string Replaced(std::string text, const std::string& placeholder, const std::string& value) {
    // The search goes on behind the inserted value, so a value that contains the placeholder is
    // not expanded again and the loop ends.
    for (auto at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + value.size())) {
        text.replace(at, placeholder.size(), value);
    }
    return text;
}

// The frame a studio's nginx.conf gives the included server, with every
// file nginx writes inside `folder`.
std::string MainConfiguration(const fs::path& folder, const std::string& httpDirectives) {
    // "daemon off" keeps nginx the very process that was started; as a daemon it would fork away,
    // and Running() and Stop() would act on a process already gone.
    const std::string frame = R"(daemon off;
worker_processes 1;
pid @DIR@/nginx.pid;
error_log @DIR@/error.log;
events { worker_connections 256; }
http {
    log_format launcher '$request_method $request_uri $status $body_bytes_sent $http_range';
    access_log @DIR@/access.log launcher;
    client_body_temp_path @DIR@/body;
    proxy_temp_path @DIR@/proxy;
    fastcgi_temp_path @DIR@/fastcgi;
    uwsgi_temp_path @DIR@/uwsgi;
    scgi_temp_path @DIR@/scgi;
    @HTTP@
    include @DIR@/launcher.conf;
}
)";
    // @DIR@ is filled in first, so the same text inside httpDirectives would stay as written.
    return Replaced(Replaced(frame, "@DIR@", folder.string()), "@HTTP@", httpDirectives);
}

}  // namespace

NginxServer::NginxServer(const fs::path& publication, const fs::path& folder, int port,
                         const std::string& httpDirectives)
    : folder_(folder), port_(port) {
    const fs::path nginx = NginxProgram();
    if (nginx.empty()) {
        problem_ = "nginx is not installed (scripts/install-deps.sh installs nginx-light)";
        return;
    }
    fs::create_directories(folder_);
    std::string server = ReadFile(fs::path(LAUNCHER_SOURCE_DIR) / "deploy/nginx/launcher.conf");
    server = Replaced(server, "@LISTEN@", "127.0.0.1:" + std::to_string(port_));
    server = Replaced(server, "@PUBLICATION@", publication.string());
    WriteFile(folder_ / "launcher.conf", server);
    WriteFile(folder_ / "nginx.conf", MainConfiguration(folder_, httpDirectives));
    // -e: nginx opens its error log before it reads the configuration.
    process_ = std::make_unique<BackgroundProcess>(
        nginx,
        std::vector<std::string>{"-p", folder_.string(), "-c", (folder_ / "nginx.conf").string(), "-e",
                                 (folder_ / "error.log").string()},
        folder_ / "nginx.out");
    // Ready once it answers; a configuration it refuses ends it at once.
    httplib::Client client("127.0.0.1", port_);
    client.set_connection_timeout(1, 0);
    // With connections refused at once, 100 tries 50 ms apart wait about 5 s.
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (!process_->Running()) break;
        // Any HTTP response counts, even a 404, since the result is only false when no response
        // came; problem_ is then still empty.
        if (client.Head("/")) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    problem_ = "nginx did not start:\n" + ReadFile(folder_ / "nginx.out");
    if (fs::exists(folder_ / "error.log")) problem_ += ReadFile(folder_ / "error.log");
}

NginxServer::~NginxServer() {
    // process_ is null when nginx was not found.
    if (process_) process_->Stop(SIGQUIT, std::chrono::seconds(10));
}

std::string NginxServer::AccessLog() const {
    return fs::exists(folder_ / "access.log") ? ReadFile(folder_ / "access.log") : std::string();
}

}  // namespace launcher::testing
