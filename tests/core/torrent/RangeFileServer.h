#pragma once
// A web seed on 127.0.0.1: serves the files of one folder over HTTP/1.1 with
// single byte ranges, keep-alive and pipelined requests (libtorrent's web
// seeds pipeline their range requests; cpp-httplib 0.11 answers only the first
// request of a pipeline and then sits out its keep-alive time-out), and can be
// told to misbehave the way a broken mirror does.

#include <atomic>
#include <filesystem>
#include <list>
#include <mutex>
#include <string>
#include <thread>

namespace launcher::testing {

enum class WebSeedBehaviour {
    Serve,
    NotFound,
    WrongBytes,
    // The answer's headers, then nothing until the client or the server goes.
    SilentAfterHeaders,
    // The right bytes, 16 KiB every 100 ms.
    Slow,
};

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
    struct Connection {
        int socket;
        std::thread thread;
    };

    void AcceptLoop();
    void Serve(int socket);
    // False when the connection must end.
    bool Answer(int socket, const std::string& head);

    std::filesystem::path root_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<WebSeedBehaviour> behaviour_{WebSeedBehaviour::Serve};
    std::atomic<int> requests_{0};
    std::mutex connectionsMutex_;
    std::list<Connection> connections_;
    std::thread acceptThread_;
};

}  // namespace launcher::testing
