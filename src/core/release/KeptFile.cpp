/*
 * Reads a whole small file into a string, checking its size before any memory is set aside. A
 * failed open, size query or read gives the same empty string as an empty file.
 */
#include "core/release/KeptFile.h"

#include <optional>

#include "core/trace/CallTrace.h"
#include "platform/File.h"

namespace launcher {

std::string ReadKeptFile(const std::filesystem::path& path) {
    TRACE_FUNCTION();
    platform::File file = platform::File::OpenForReading(path);
    std::optional<std::uint64_t> size = file.IsOpen() ? file.Size() : std::nullopt;
    if (!size || *size > kMaxKeptFileBytes) return {};
    std::string text(static_cast<std::size_t>(*size), '\0');
    if (!file.ReadAt(0, text.data(), text.size())) return {};
    return text;
}

}  // namespace launcher
