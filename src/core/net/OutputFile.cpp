#include "core/net/OutputFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/net/Http.h"
#include "core/trace/CallTrace.h"

namespace launcher {
namespace {

[[noreturn]] void ThrowFileError(const char* what, const std::filesystem::path& path, int error) {
    TRACE_FUNCTION();
    throw HttpError(std::string(what) + " \"" + path.string() + "\": " + std::strerror(error));
}

}  // namespace

OutputFile::OutputFile(const std::filesystem::path& path) : path_(path) {
    TRACE_FUNCTION();
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0) ThrowFileError("cannot create", path_, errno);
}

OutputFile::~OutputFile() {
    TRACE_FUNCTION();
    if (fd_ >= 0) ::close(fd_);
}

void OutputFile::Write(std::string_view data) {
    TRACE_FUNCTION();
    while (!data.empty()) {
        ssize_t written = ::write(fd_, data.data(), data.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            ThrowFileError("cannot write", path_, errno);
        }
        data.remove_prefix(static_cast<std::size_t>(written));
    }
}

void OutputFile::Close() {
    TRACE_FUNCTION();
    if (fd_ < 0) return;
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) ThrowFileError("cannot close", path_, errno);
}

}  // namespace launcher
