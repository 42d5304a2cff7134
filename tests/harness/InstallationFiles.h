#pragma once
// What the end-to-end tests compare installations and server logs by.

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>

namespace launcher::testing {

// Every regular file below `folder`, by its relative path, with its bytes;
// empty when the folder is missing.
using FileMap = std::map<std::string, std::string>;
FileMap FilesBelow(const std::filesystem::path& folder);

// How often `part` stands in `text` (overlapping ones counted).
std::size_t CountOccurrences(const std::string& text, const std::string& part);

}  // namespace launcher::testing
