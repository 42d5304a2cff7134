#pragma once
// Settings files come from the update server over plain http; they are read
// whole and checked against the XML limits before a parser sees them.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "core/xml/XmlLimits.h"

namespace launcher {

struct LimitedXmlText {
    std::optional<std::string> text;  // the file's bytes; empty when refused or unreadable
    std::string problem;              // why not, for the log; empty when read
    bool absent = false;              // no file at the path: a first run, not a fault
};

// Reads at most maxBytes + 1 bytes, so a huge file costs no memory to refuse.
LimitedXmlText ReadLimitedXmlFile(const std::filesystem::path& path, std::size_t maxBytes = kMaxXmlFileBytes,
                                  int maxDepth = kMaxXmlDepth);

}  // namespace launcher
