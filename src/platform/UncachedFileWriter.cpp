// Filling the buffer is the same everywhere; each backend writes it out.
#include "platform/UncachedFileWriter.h"

#include <algorithm>
#include <cstring>

namespace launcher::platform {

bool UncachedFileWriter::Append(const void* data, std::size_t length) {
    const auto* in = static_cast<const char*>(data);
    while (length > 0) {
        const std::size_t take = std::min(length, kPiece - buffered_);
        std::memcpy(buffer_.get() + buffered_, in, take);
        buffered_ += take;
        in += take;
        length -= take;
        if (buffered_ == kPiece && !WriteBuffer(kPiece)) return false;
    }
    return true;
}

}  // namespace launcher::platform
