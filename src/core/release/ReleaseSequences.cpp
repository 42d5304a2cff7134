/*
 * Turns the map of release sequences into lines of number, space and id and back again, leaving
 * out what would not survive the trip and rewriting the whole file on each save.
 */
#include "core/release/ReleaseSequences.h"

#include <charconv>
#include <sstream>

#include "core/release/KeptFile.h"
#include "core/trace/CallTrace.h"
#include "platform/FileSystem.h"

namespace launcher {
ReleaseSequences LoadReleaseSequences(const std::filesystem::path& file) {
    TRACE_FUNCTION();
    ReleaseSequences sequences;
    std::istringstream lines(ReadKeptFile(file));
    for (std::string line; std::getline(lines, line);) {
        // Only the first space separates, so an id may hold spaces itself: "42 srv key:K" gives 42
        // and "srv key:K".
        std::size_t space = line.find(' ');
        if (space == std::string::npos || space + 1 >= line.size()) continue;
        std::uint64_t sequence = 0;
        auto [end, error] = std::from_chars(line.data(), line.data() + space, sequence);
        if (error != std::errc() || end != line.data() + space) continue;
        std::uint64_t& stored = sequences[line.substr(space + 1)];
        // A repeated id keeps its highest number; a new entry starts at 0.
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
