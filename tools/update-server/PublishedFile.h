#pragma once
// Which file of the publication a request names. The patch store and the seed
// folder are flat, so a request names exactly one file inside one of them;
// anything that could reach elsewhere is refused before the disk is touched.

#include <filesystem>
#include <optional>
#include <string_view>

namespace launcher::server {

// The regular file `name` directly inside `folder`, or nullopt when the name
// is empty, "." or "..", holds a separator of either kind or a NUL, or the
// file is missing or (through a link) lies outside `folder`.
std::optional<std::filesystem::path> PublishedFile(const std::filesystem::path& folder, std::string_view name);

}  // namespace launcher::server
