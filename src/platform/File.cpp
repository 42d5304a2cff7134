// The parts of File that read through the backend's own calls.
#include "platform/File.h"

namespace launcher::platform {

bool File::ReadAt(std::uint64_t offset, void* buffer, std::size_t length) const {
    auto* out = static_cast<char*>(buffer);
    while (length > 0) {
        std::optional<std::size_t> n = ReadSomeAt(offset, out, length);
        if (!n) return false;
        if (*n == 0) {
            error_ = std::make_error_code(std::errc::io_error);
            return false;
        }
        out += *n;
        offset += *n;
        length -= *n;
    }
    return true;
}

}  // namespace launcher::platform
