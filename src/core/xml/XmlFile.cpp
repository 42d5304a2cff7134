#include "core/xml/XmlFile.h"

#include <algorithm>
#include <cstdint>
#include <system_error>

#include "platform/File.h"

namespace launcher {
namespace {

LimitedXmlText Refused(std::string problem) { return {std::nullopt, std::move(problem), false}; }

std::string TooLarge(std::uint64_t size, std::size_t maxBytes) {
    return std::to_string(size) + " bytes, more than the " + std::to_string(maxBytes) + " allowed";
}

// The size is asked first, but the file may grow before it is read; the read
// itself stops one byte past the limit to notice that. The buffer starts at
// the size asked, so a small file costs its own size, not the limit's.
std::optional<std::string> ReadAtMost(const platform::File& file, std::uint64_t size, std::size_t maxBytes) {
    std::string text(static_cast<std::size_t>(std::min<std::uint64_t>(size, maxBytes)) + 1, '\0');
    std::size_t filled = 0;
    for (;;) {
        if (filled == text.size()) {
            if (text.size() > maxBytes) {
                break;
            }
            text.resize(std::min(text.size() * 2, maxBytes + 1));
        }
        auto count = file.ReadSomeAt(filled, text.data() + filled, text.size() - filled);
        if (!count) {
            return std::nullopt;
        }
        if (*count == 0) {
            break;
        }
        filled += *count;
    }
    text.resize(filled);
    return text;
}

}  // namespace

LimitedXmlText ReadLimitedXmlFile(const std::filesystem::path& path, std::size_t maxBytes, int maxDepth) {
    platform::File file = platform::File::OpenForReading(path);
    if (!file) {
        LimitedXmlText refused = Refused("cannot be opened: " + file.Error().message());
        refused.absent = file.Error() == std::errc::no_such_file_or_directory;
        return refused;
    }
    auto size = file.Size();
    if (!size) {
        return Refused("cannot be read: " + file.Error().message());
    }
    if (*size > maxBytes) {
        return Refused(TooLarge(*size, maxBytes));
    }
    auto text = ReadAtMost(file, *size, maxBytes);
    if (!text) {
        return Refused("cannot be read: " + file.Error().message());
    }
    if (std::string problem = XmlLimitProblem(*text, maxBytes, maxDepth); !problem.empty()) {
        return Refused(std::move(problem));
    }
    return {std::move(text), {}, false};
}

}  // namespace launcher
