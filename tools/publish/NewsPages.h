#pragma once
// The news page the launcher shows for each language ("news/<lang>.html").
// A studio brings its own pages with --news; every language without one gets
// a small page of our own: text and a picture, nothing fetched from
// elsewhere, so it shows the same on a server without internet.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace launcher::publish {

inline constexpr const char* kNewsFolderName = "news";

// "news/<code>.html": what the settings files' news addresses name.
std::string NewsPagePath(const std::string& languageCode);

// Our own page for a language; `serverName` is shown in it, escaped.
std::string DefaultNewsPage(const std::string& languageCode, const std::string& serverName);

// Fills <publication>/news: the studio's files first (regular files directly
// in `studioNews`, names without control characters), then our page for each
// language that still has none. Pages already there (kept from the previous
// publication when appending) stay. Throws PublishError.
void WriteNewsPages(const std::filesystem::path& publication, const std::optional<std::filesystem::path>& studioNews,
                    const std::vector<std::string>& languageCodes, const std::string& serverName);

}  // namespace launcher::publish
