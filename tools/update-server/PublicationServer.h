#pragma once
// The update server of a publication made by publish-update, on 127.0.0.1
// only:
//
//   GET /info.php?<query>          the answer to a launcher question (ServerAnswers.h)
//   GET /<lang>/settings.xml       settings/<lang>/settings.xml as published (signed)
//   GET /release[-v<N>].xml[.sig]  the signed release, and those kept for older formats
//   GET, HEAD /patch/<file>        the patch store: torrents, signed executables
//   GET, HEAD /seed/<file>         the archives, with byte ranges (the torrents' web seed)
//   GET, HEAD /news/<file>         the news pages and what they show
//   GET /news.html?lang=<code>     news/<code>.html, else news/en.html
//
// Everything else is 404, and no request reaches outside the publication.
// Every request is logged as one line.

#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <ostream>
#include <string>

namespace launcher::server {

class PublicationServer {
public:
    PublicationServer(std::filesystem::path root, std::ostream& log);
    PublicationServer(const PublicationServer&) = delete;
    PublicationServer& operator=(const PublicationServer&) = delete;

    // Binds 127.0.0.1:`port` (0: an ephemeral port) and returns the port.
    // Throws std::runtime_error when the port cannot be had.
    int Bind(int port);
    // Serves until Stop(); returns at once if Stop() came first.
    void Listen();
    // From any thread, before, during or after Listen().
    void Stop();

    // "http://127.0.0.1:<port>/"
    std::string BaseUrl() const;

private:
    void Route();
    void Log(const httplib::Request& request, const httplib::Response& response);
    void AnswerInfo(const httplib::Request& request, httplib::Response& response);
    void ServeSettings(const std::string& language, httplib::Response& response);
    void ServeFolder(const char* folder, const httplib::Request& request, httplib::Response& response,
                     const std::string& contentType);
    void ServeNews(const httplib::Request& request, httplib::Response& response);
    void ServeNewsFile(const std::string& name, const httplib::Request& request, httplib::Response& response);

    std::filesystem::path root_;
    std::ostream& log_;
    std::mutex logMutex_;
    httplib::Server server_;
    int port_ = 0;
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> listening_{false};
};

}  // namespace launcher::server
