#pragma once
// The news page the launcher shows for each language ("news/<lang>.html").
// A studio brings its own pages with --news; every language without one gets
// a small page of our own: text and a picture, nothing fetched from
// elsewhere, so it shows the same on a server without internet.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace launcher::publish {

inline constexpr const char* kNewsFolderName = "news";

// "news/<code>.html": what the settings files' news addresses name.
std::string NewsPagePath(const std::string& languageCode);

// Our own page for a language; `serverName` is shown in it, escaped.
std::string DefaultNewsPage(const std::string& languageCode, const std::string& serverName);

// Whether a file of that name is published as news: an .html page or a
// picture a page shows (png, jpg, jpeg, gif, svg, webp), in any case.
bool IsNewsFileName(const std::string& name);

// Fills <publication>/news: the studio's pages and pictures first (regular
// files directly in `studioNews`; `log` names each other file, which is left
// out), then our page for each language that still has none. Pages already
// there (kept from the previous publication when appending) stay, but not
// files of other types, which `log` names too. Throws PublishError.
void WriteNewsPages(const std::filesystem::path& publication, const std::optional<std::filesystem::path>& studioNews,
                    const std::vector<std::string>& languageCodes, const std::string& serverName,
                    const std::function<void(const std::string& line)>& log);

}  // namespace launcher::publish
