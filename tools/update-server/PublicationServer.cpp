/*
 * Maps the URLs of a publication onto its files and onto answers computed from its manifest. The
 * constructor registers the handlers, then Bind must succeed before Listen serves, while Stop may
 * come from another thread at any point. Names taken from a URL pass PublishedFile or
 * IsLanguageCode before they become part of a path. Handlers run on httplib's worker threads, so
 * whatever writes to the shared log takes logMutex_.
 */
#include "PublicationServer.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "FileResponse.h"
#include "Manifest.h"
#include "PublishedFile.h"
#include "ServerAnswers.h"
#include "core/trace/CallTrace.h"

namespace launcher::server {
namespace fs = std::filesystem;

namespace {

// Used both for binding and in BaseUrl, so the announced address is the bound one.
constexpr const char* kLoopback = "127.0.0.1";

// An empty file gives an empty string, so nullopt stays distinct from a file without content.
std::optional<std::string> ReadWholeFile(const fs::path& path) {
    TRACE_FUNCTION();
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::ostringstream text;
    text << file.rdbuf();
    if (file.bad()) return std::nullopt;
    return text.str();
}

// The code becomes part of a path, so nothing but a to z may pass: "en" is accepted, "EN", "e" and
// "../x" are not.
bool IsLanguageCode(const std::string& code) {
    TRACE_FUNCTION();
    return code.size() >= 2 && code.size() <= 8 &&
           std::all_of(code.begin(), code.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

int HexDigit(char c) {
    TRACE_FUNCTION();
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The query of "/info.php?<query>" as text. Its fields are not name=value
// pairs, so the library's parameter parsing does not apply. The launcher
// sends it unencoded; other clients may escape the separators.
std::string QueryText(const httplib::Request& request) {
    TRACE_FUNCTION();
    // The target is the request line's text with its escapes intact, so the decoding below happens
    // exactly once.
    auto mark = request.target.find('?');
    if (mark == std::string::npos) return {};
    std::string raw = request.target.substr(mark + 1), text;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        // An escape needs two characters after the percent sign. "%3D" gives 3 * 16 + 13 = 61,
        // which is "="; an incomplete or malformed one such as "%4" or "%zz" is copied unchanged.
        int high = i + 2 < raw.size() && raw[i] == '%' ? HexDigit(raw[i + 1]) : -1;
        int low = high >= 0 ? HexDigit(raw[i + 2]) : -1;
        if (low >= 0) {
            text += static_cast<char>(high * 16 + low);
            // Together with the loop's own step this passes the whole escape, and decoded text is
            // not looked at again: "%253D" becomes "%3D".
            i += 2;
        } else {
            text += raw[i];
        }
    }
    return text;
}

}  // namespace

// The log is kept by reference and must outlive the server.
PublicationServer::PublicationServer(fs::path root, std::ostream& log) : root_(std::move(root)), log_(log) {
    TRACE_FUNCTION();
    Route();
}

int PublicationServer::Bind(int port) {
    TRACE_FUNCTION();
    // For port 0 httplib returns the port the system chose, or a negative number on failure. A
    // fixed port is stored only after binding has succeeded.
    bool bound = port == 0 ? (port_ = server_.bind_to_any_port(kLoopback)) > 0 : server_.bind_to_port(kLoopback, port);
    if (!bound) throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port));
    if (port != 0) port_ = port;
    return port_;
}

void PublicationServer::Listen() {
    TRACE_FUNCTION();
    // Set before stopRequested_ is read, while Stop writes and reads the two flags in the opposite
    // order. Whichever way the threads interleave, either Listen sees the request and skips
    // serving, or Stop sees listening_ and waits for the accept loop. Swapping the lines in either
    // method could lose a stop.
    listening_ = true;
    if (!stopRequested_) server_.listen_after_bind();
    listening_ = false;
}

// The wait also ends when listening_ turns false, so a Listen that fails or returns early does not
// hang it. The request is not reset here, so a later Listen returns at once.
void PublicationServer::Stop() {
    TRACE_FUNCTION();
    stopRequested_ = true;
    // httplib's stop() does nothing until its accept loop runs.
    while (listening_ && !server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    server_.stop();
}

// Has the real port only after Bind; before that port_ is 0.
std::string PublicationServer::BaseUrl() const {
    TRACE_FUNCTION();
    return std::string("http://") + kLoopback + ":" + std::to_string(port_) + "/";
}

// httplib tries the patterns in the order registered and takes the first that matches the whole
// path, so a new broad pattern can hide those after it. Handlers registered with Get answer HEAD
// as well.
void PublicationServer::Route() {
    TRACE_FUNCTION();
    // A response per connection: web seeds pipeline their range requests, and
    // this HTTP library answers only the first request of a pipeline. Closing
    // after each response makes the peer reconnect and ask again at once.
    server_.set_keep_alive_max_count(1);
    server_.set_logger(
        [this](const httplib::Request& request, const httplib::Response& response) { Log(request, response); });
    server_.Get("/info.php", [this](const httplib::Request& request, httplib::Response& response) {
        AnswerInfo(request, response);
    });
    server_.Get(R"(/([^/]+)/settings\.xml)", [this](const httplib::Request& request, httplib::Response& response) {
        ServeSettings(request.matches[1], response);
    });
    // The group also matches names with slashes, and httplib has decoded the path by now, so "%2F"
    // arrives as "/". PublishedFile refuses such names.
    server_.Get(R"(/patch/(.*))", [this](const httplib::Request& request, httplib::Response& response) {
        ServeFolder("patch", request, response, "application/octet-stream");
    });
    server_.Get(R"(/seed/(.*))", [this](const httplib::Request& request, httplib::Response& response) {
        ServeFolder("seed", request, response, "application/zip");
    });
    // The signed release and its signature, byte for byte, and the releases
    // kept for launchers of older formats (release-v<major>.xml).
    server_.Get(R"(/(release(-v[0-9]{1,5})?\.xml(\.sig)?))",
                [this](const httplib::Request& request, httplib::Response& response) {
                    // Group 1 is the whole name, such as release-v12.xml.sig; the inner groups
                    // only shape the pattern.
                    std::optional<fs::path> file = PublishedFile(root_, request.matches[1].str());
                    if (!file || !RespondWithFile(*file, request, response, "application/octet-stream"))
                        response.status = 404;
                });
    server_.Get(R"(/news/(.*))", [this](const httplib::Request& request, httplib::Response& response) {
        ServeNewsFile(request.matches[1].str(), request, response);
    });
    server_.Get("/news.html",
                [this](const httplib::Request& request, httplib::Response& response) { ServeNews(request, response); });
}

// The line is built before the lock is taken, so threads wait only for the write itself. A range
// request reads like "GET /seed/a.zip 206 bytes=0-99".
void PublicationServer::Log(const httplib::Request& request, const httplib::Response& response) {
    TRACE_FUNCTION();
    std::string line = request.method + " " + request.target + " " + std::to_string(response.status);
    if (request.has_header("Range")) line += " " + request.get_header_value("Range");
    std::lock_guard lock(logMutex_);
    log_ << line << std::endl;
}

// The manifest is loaded anew for each question, so a new publication counts without a restart. If
// it is unusable, the reason is logged and AnswerQuestion gets a null pointer, so the launcher
// still receives an answer.
void PublicationServer::AnswerInfo(const httplib::Request& request, httplib::Response& response) {
    TRACE_FUNCTION();
    std::optional<publish::Manifest> manifest;
    try {
        manifest = publish::LoadManifest(root_ / publish::kManifestFileName);
    } catch (const publish::ManifestError& error) {
        std::lock_guard lock(logMutex_);
        log_ << "manifest unusable: " << error.what() << std::endl;
    }
    std::string answer = publish::AnswerQuestion(manifest ? &*manifest : nullptr, QueryText(request));
    response.set_content(publish::Utf16Le(answer), "text/plain; charset=utf-16le");
}

void PublicationServer::ServeSettings(const std::string& language, httplib::Response& response) {
    TRACE_FUNCTION();
    std::optional<std::string> text;
    // The check must come first, since this path is built without PublishedFile.
    if (IsLanguageCode(language)) text = ReadWholeFile(root_ / "settings" / language / "settings.xml");
    if (!text) {
        response.status = 404;
        return;
    }
    // As published: the signed release lists the file's digest.
    response.set_content(*text, "application/xml");
}

void PublicationServer::ServeFolder(const char* folder, const httplib::Request& request, httplib::Response& response,
                                    const std::string& contentType) {
    TRACE_FUNCTION();
    std::optional<fs::path> file = PublishedFile(root_ / folder, request.matches[1].str());
    // A refused name and a missing file both end as 404. A 416 counts as answered and is left
    // alone.
    if (!file || !RespondWithFile(*file, request, response, contentType)) response.status = 404;
}

namespace {

// What a browser needs to show a news file; everything else is offered as bytes.
std::string NewsContentType(const fs::path& file) {
    static const std::pair<const char*, const char*> types[] = {
        {".html", "text/html; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".gif", "image/gif"},
        {".webp", "image/webp"},
    };
    std::string extension = file.extension().string();
    // The cast matters because tolower is undefined for negative values. Lowering makes
    // "Photo.JPG" match ".jpg".
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const auto& [suffix, type] : types) {
        if (extension == suffix) return type;
    }
    return "application/octet-stream";
}

}  // namespace

void PublicationServer::ServeNewsFile(const std::string& name, const httplib::Request& request,
                                      httplib::Response& response) {
    TRACE_FUNCTION();
    std::optional<fs::path> file = PublishedFile(root_ / "news", name);
    // The type follows the resolved path, so for a link the target's extension decides.
    if (!file || !RespondWithFile(*file, request, response, NewsContentType(*file))) response.status = 404;
}

// The page of the language asked for, else the English one, as nginx serves it.
void PublicationServer::ServeNews(const httplib::Request& request, httplib::Response& response) {
    TRACE_FUNCTION();
    std::string language = request.get_param_value("lang");
    // A missing parameter is an empty string and fails here too.
    if (!IsLanguageCode(language)) language = "en";
    // A well-formed code without a page falls back as well: with no fr.html, lang=fr gets en.html.
    // If that is missing too, the answer is 404.
    if (!PublishedFile(root_ / "news", language + ".html")) language = "en";
    ServeNewsFile(language + ".html", request, response);
}

}  // namespace launcher::server
