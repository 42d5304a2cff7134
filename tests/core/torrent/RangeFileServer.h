#pragma once
// A web seed on 127.0.0.1: serves the files of one folder with byte ranges,
// and can be told to misbehave the way a broken mirror does.

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace launcher::testing {

enum class WebSeedBehaviour { Serve, NotFound, WrongBytes };

class RangeFileServer {
public:
    explicit RangeFileServer(std::filesystem::path root);
    ~RangeFileServer();
    RangeFileServer(const RangeFileServer&) = delete;
    RangeFileServer& operator=(const RangeFileServer&) = delete;

    // "http://127.0.0.1:<port>/"
    std::string Url() const;
    int Port() const { return port_; }

    void SetBehaviour(WebSeedBehaviour behaviour) { behaviour_.store(behaviour); }
    int Requests() const { return requests_.load(); }

private:
    std::filesystem::path root_;
    std::unique_ptr<httplib::Server> server_;
    int port_ = 0;
    std::atomic<WebSeedBehaviour> behaviour_{WebSeedBehaviour::Serve};
    std::atomic<int> requests_{0};
    std::thread thread_;
};

}  // namespace launcher::testing
