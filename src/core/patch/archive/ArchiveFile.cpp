#include "core/patch/archive/ArchiveFile.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "core/trace/CallTrace.h"

namespace launcher {

using platform::ReadExactAt;

std::optional<ArchiveFile> ArchiveFile::Open(const std::filesystem::path& path) {
    TRACE_FUNCTION();
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) return std::nullopt;
    struct stat st{};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return ArchiveFile(std::move(fd), static_cast<std::uint64_t>(st.st_size));
}

bool ArchiveFile::readAt(std::uint64_t offset, void* buffer, std::size_t length) const {
    TRACE_FUNCTION();
    if (offset > size_ || length > size_ - offset) return false;
    return ReadExactAt(fd_.get(), offset, buffer, length);
}

}  // namespace launcher
