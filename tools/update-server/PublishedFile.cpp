/*
 * Checks the name as text first, then resolves links and compares real paths, so a link leading
 * out of the folder gives nullopt.
 */
#include "PublishedFile.h"

#include <algorithm>

#include "core/trace/CallTrace.h"

namespace launcher::server {
namespace fs = std::filesystem;

namespace {

bool IsPlainName(std::string_view name) {
    TRACE_FUNCTION();
    // The explicit length keeps the NUL in the set.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

// Compares whole components, so "/a/seed2" does not start with "/a/seed".
bool StartsWith(const fs::path& path, const fs::path& prefix) {
    TRACE_FUNCTION();
    auto [prefixEnd, pathAt] = std::mismatch(prefix.begin(), prefix.end(), path.begin(), path.end());
    (void)pathAt;
    return prefixEnd == prefix.end();
}

}  // namespace

std::optional<fs::path> PublishedFile(const fs::path& folder, std::string_view name) {
    TRACE_FUNCTION();
    if (!IsPlainName(name)) return std::nullopt;
    std::error_code ec;
    fs::path root = fs::canonical(folder, ec);
    if (ec) return std::nullopt;
    fs::path file = fs::canonical(root / fs::path(name), ec);
    if (ec || !StartsWith(file, root) || !fs::is_regular_file(file, ec)) return std::nullopt;
    return file;
}

}  // namespace launcher::server
