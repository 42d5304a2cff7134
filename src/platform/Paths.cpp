// The parts of FileSystem.h that need nothing of the system but the standard
// library, shared by every backend.
#include <system_error>

#include "platform/FileSystem.h"

namespace launcher::platform {
namespace {

// Turning every backslash into a slash lets the callers split on one separator; a backslash
// therefore never survives as part of a name, on any system.
std::string ToForwardSlashes(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c == '\\') c = '/';
    }
    return out;
}

}  // namespace

fs::path PathFromUtf8(std::string_view text) {
    // The char8_t string makes the path constructor read the bytes as UTF-8; from plain char it
    // would assume the system's narrow encoding.
    return fs::path(std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

std::string Utf8Of(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

bool IsContainedRelativePath(std::string_view name) {
    std::string text = ToForwardSlashes(name);
    if (text.empty()) return true;
    if (text.front() == '/') return false;
    // Refuses a drive prefix such as "C:", and with it any name whose second character is a colon.
    if (text.size() >= 2 && text[1] == ':') return false;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('/', start);
        if (end == std::string::npos) end = text.size();
        // Only a whole ".." component is refused: in "a/../b" the one from 2 to 4 matches, while
        // "a..b" passes.
        if (text.compare(start, end - start, "..") == 0 && end - start == 2) return false;
        start = end + 1;
    }
    return true;
}

fs::path JoinSetting(const fs::path& folder, std::string_view setting, std::string_view name) {
    // Joined with no separator between: "packs/" and "a.bin" give "packs/a.bin", but "packs" and
    // "a.bin" give "packsa.bin".
    std::string relative = ToForwardSlashes(setting) + ToForwardSlashes(name);
    fs::path result = folder;
    std::size_t start = 0;
    while (start < relative.size()) {
        std::size_t end = relative.find('/', start);
        if (end == std::string::npos) end = relative.size();
        // Skipping empty components keeps a leading slash from making the path absolute, which
        // would replace the folder: "/a//b" adds just a and b.
        if (end > start) result /= PathFromUtf8(std::string_view(relative).substr(start, end - start));
        start = end + 1;
    }
    // Appending an empty path keeps the trailing separator, which the loop drops.
    if (!relative.empty() && relative.back() == '/') result /= "";
    return result;
}

std::optional<fs::path> JoinInside(const fs::path& folder, std::string_view setting, std::string_view name) {
    if (!IsContainedRelativePath(setting) || !IsContainedRelativePath(name)) return std::nullopt;
    return JoinSetting(folder, setting, name);
}

bool Exists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

bool IsFolder(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

std::optional<std::uint64_t> FileSize(const fs::path& path) {
    std::error_code ec;
    auto size = fs::file_size(path, ec);
    // The size is meaningless after an error, so nullopt stands for failure and 0 for an empty
    // file.
    if (ec) return std::nullopt;
    return size;
}

bool RemoveTreeSilently(const fs::path& path) {
    std::error_code ec;
    fs::remove_all(path, ec);
    // Judged by what is left, not by the error code: a path that was never there counts as
    // removed.
    return !Exists(path);
}

fs::path ExecutableFolder() { return ExecutablePath().parent_path(); }

std::string FileNameOf(const fs::path& path) { return Utf8Of(path.filename()); }

}  // namespace launcher::platform
