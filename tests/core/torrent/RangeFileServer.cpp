#include "RangeFileServer.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <vector>

#include <httplib.h>

namespace launcher::testing {
namespace {

constexpr std::size_t kChunk = 1 << 20;

class OpenFile {
public:
    explicit OpenFile(const std::filesystem::path& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~OpenFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    bool IsOpen() const { return fd_ >= 0; }
    ssize_t ReadAt(char* buffer, std::size_t size, std::size_t offset) const {
        return ::pread(fd_, buffer, size, static_cast<off_t>(offset));
    }

private:
    int fd_;
};

// Only plain relative paths below the root are served.
bool IsSafe(const std::filesystem::path& relative) {
    if (relative.empty() || relative.is_absolute()) return false;
    for (const auto& part : relative) {
        if (part == "..") return false;
    }
    return true;
}

}  // namespace

RangeFileServer::RangeFileServer(std::filesystem::path root)
    : root_(std::move(root)), server_(std::make_unique<httplib::Server>()) {
    server_->set_keep_alive_max_count(10000);
    server_->Get(R"(/(.+))", [this](const httplib::Request& request, httplib::Response& response) {
        ++requests_;
        const std::filesystem::path relative = request.matches[1].str();
        const auto path = root_ / relative;
        std::error_code error;
        const auto size = std::filesystem::file_size(path, error);
        if (behaviour_.load() == WebSeedBehaviour::NotFound || !IsSafe(relative) || error) {
            response.status = 404;
            return;
        }
        auto file = std::make_shared<OpenFile>(path);
        if (!file->IsOpen()) {
            response.status = 404;
            return;
        }
        const bool wrong = behaviour_.load() == WebSeedBehaviour::WrongBytes;
        response.set_content_provider(
            static_cast<std::size_t>(size), "application/octet-stream",
            [file, wrong](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                std::vector<char> buffer(std::min(length, kChunk));
                const ssize_t got = file->ReadAt(buffer.data(), buffer.size(), offset);
                if (got <= 0) return false;
                if (wrong) {
                    for (ssize_t i = 0; i < got; ++i) buffer[static_cast<std::size_t>(i)] ^= 0x5A;
                }
                return sink.write(buffer.data(), static_cast<std::size_t>(got));
            });
    });
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("cannot bind the test web seed");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

RangeFileServer::~RangeFileServer() {
    server_->stop();
    thread_.join();
}

std::string RangeFileServer::Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

}  // namespace launcher::testing
