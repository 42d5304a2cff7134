#include "core/release/ReleaseSequences.h"

#include <charconv>
#include <sstream>

#include "core/trace/CallTrace.h"
#include "platform/File.h"
#include "platform/FileSystem.h"

namespace launcher {
namespace {

// Far more than a player's servers ever need; a larger file is not ours.
constexpr std::uint64_t kMaxFileBytes = 1 << 20;

std::string ReadSmallFile(const std::filesystem::path& path) {
    platform::File file = platform::File::OpenForReading(path);
    std::optional<std::uint64_t> size = file.IsOpen() ? file.Size() : std::nullopt;
    if (!size || *size > kMaxFileBytes) return {};
    std::string text(static_cast<std::size_t>(*size), '\0');
    if (!file.ReadAt(0, text.data(), text.size())) return {};
    return text;
}

}  // namespace

ReleaseSequences LoadReleaseSequences(const std::filesystem::path& file) {
    TRACE_FUNCTION();
    ReleaseSequences sequences;
    std::istringstream lines(ReadSmallFile(file));
    for (std::string line; std::getline(lines, line);) {
        std::size_t space = line.find(' ');
        if (space == std::string::npos || space + 1 >= line.size()) continue;
        std::uint64_t sequence = 0;
        auto [end, error] = std::from_chars(line.data(), line.data() + space, sequence);
        if (error != std::errc() || end != line.data() + space) continue;
        std::uint64_t& stored = sequences[line.substr(space + 1)];
        if (sequence > stored) stored = sequence;
    }
    return sequences;
}

bool SaveReleaseSequences(const std::filesystem::path& file, const ReleaseSequences& sequences) {
    TRACE_FUNCTION();
    std::string text;
    for (const auto& [id, sequence] : sequences) {
        // An id with a line break would split into two entries.
        if (id.find_first_of("\r\n") != std::string::npos) continue;
        text += std::to_string(sequence) + " " + id + "\n";
    }
    return platform::WriteFileAtomically(file, text);
}

}  // namespace launcher
