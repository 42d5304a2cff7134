// update-server: serves a publication made by publish-update on 127.0.0.1.
// The first line on standard output names the address ("listening on
// http://127.0.0.1:PORT/"), so scripts can start it on an ephemeral port;
// requests are logged on standard error. SIGINT and SIGTERM stop it cleanly.

#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "PublicationServer.h"
#include "core/trace/CallTrace.h"

namespace {

const char* const kUsage = "usage: update-server --root PUBLICATION [--port N]   (N = 0: an ephemeral port)\n";

struct ServerOptions {
    std::filesystem::path root;
    int port = 0;
    std::string error;
};

ServerOptions ParseArguments(const std::vector<std::string>& arguments) {
    TRACE_FUNCTION();
    ServerOptions options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        bool hasValue = i + 1 < arguments.size();
        if (argument == "--root" && hasValue) {
            options.root = arguments[++i];
        } else if (argument == "--port" && hasValue) {
            char* end = nullptr;
            long port = std::strtol(arguments[++i].c_str(), &end, 10);
            if (arguments[i].empty() || *end != '\0' || port < 0 || port > 65535) {
                options.error = "--port must be 0..65535";
                return options;
            }
            options.port = static_cast<int>(port);
        } else {
            options.error = "bad argument " + argument;
            return options;
        }
    }
    if (options.root.empty()) options.error = "--root is required";
    return options;
}

}  // namespace

int main(int argc, char** argv) {
    ServerOptions options = ParseArguments(std::vector<std::string>(argv + 1, argv + argc));
    if (!options.error.empty()) {
        std::fprintf(stderr, "update-server: %s\n%s", options.error.c_str(), kUsage);
        return 64;
    }
    std::error_code ec;
    if (!std::filesystem::is_directory(options.root, ec)) {
        std::fprintf(stderr, "update-server: %s is not a folder\n", options.root.c_str());
        return 1;
    }

    // The signals go to one waiting thread (every thread started from here on
    // inherits the mask), which stops the server from outside its handlers.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    launcher::server::PublicationServer server(options.root, std::cerr);
    try {
        server.Bind(options.port);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "update-server: %s\n", error.what());
        return 1;
    }
    std::printf("listening on %s\n", server.BaseUrl().c_str());
    std::fflush(stdout);

    std::thread waiter([&] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        server.Stop();
    });
    server.Listen();
    // Listen can also end on its own (a failed accept loop): wake the waiter.
    pthread_kill(waiter.native_handle(), SIGTERM);
    waiter.join();
    std::fprintf(stderr, "update-server: stopped\n");
    return 0;
}
