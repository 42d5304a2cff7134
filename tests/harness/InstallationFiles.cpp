/*
 * Turns a folder tree into a map of relative paths to contents, so that two trees compare with ==,
 * and counts one string within another.
 */
#include "harness/InstallationFiles.h"

#include "support/TempDir.h"

namespace launcher::testing {

namespace fs = std::filesystem;

FileMap FilesBelow(const fs::path& folder) {
    FileMap files;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_regular_file(ec)) files[fs::relative(it->path(), folder).string()] = ReadFile(it->path());
    }
    return files;
}

std::size_t CountOccurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    // Moving on by one character finds overlaps: "aa" stands twice in "aaa".
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

}  // namespace launcher::testing
