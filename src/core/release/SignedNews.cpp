/*
 * Serves news files only as the server's signed release lists them. Fetch derives the content type
 * from the path, gets the release, looks the path up under the news role, downloads the file and
 * compares its size and SHA-256 before handing out bytes. The accepted release is kept in release_
 * under mutex_; a page replaces it and pictures reuse it. Failed checks surface as NewsRefused.
 */
#include "core/release/SignedNews.h"

#include <algorithm>
#include <cctype>

#include "core/release/Sha256.h"
#include "core/trace/CallTrace.h"

namespace launcher {
namespace {

std::string Lower(std::string_view text) {
    std::string lower(text);
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // bytes above 127 can be in a plain char.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

}  // namespace

std::optional<std::string> NewsContentType(std::string_view path) {
    const std::size_t dot = path.rfind('.');
    // A slash after the last dot means the dot belongs to a folder: "v1.2/page" has no extension.
    // A query is not cut off either, so "news.html?lang=ru" yields "html?lang=ru" and matches no
    // type.
    if (dot == std::string_view::npos || path.find('/', dot) != std::string_view::npos) return std::nullopt;
    const std::string extension = Lower(path.substr(dot + 1));
    static const std::pair<const char*, const char*> kTypes[] = {
        {"html", "text/html"}, {"png", "image/png"},     {"jpg", "image/jpeg"},  {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},  {"svg", "image/svg+xml"}, {"webp", "image/webp"},
    };
    for (const auto& [name, type] : kTypes) {
        if (extension == name) return std::string(type);
    }
    return std::nullopt;
}

SignedNews::SignedNews(std::string serverUrl, ReleaseTrust trust, NewsDownload download)
    : serverUrl_(std::move(serverUrl)), trust_(std::move(trust)), download_(std::move(download)) {}

std::string SignedNews::Download(const std::string& url, std::size_t maxBytes) const {
    TRACE_FUNCTION();
    // Asking for one byte beyond the limit tells a body of exactly maxBytes, which is accepted,
    // from a longer one cut short.
    std::optional<std::string> body = download_(url, maxBytes + 1);
    if (!body) throw NewsRefused("cannot fetch " + url);
    if (body->size() > maxBytes) throw NewsRefused(url + " is larger than it may be");
    return std::move(*body);
}

std::shared_ptr<const ReleaseManifest> SignedNews::Release(bool afresh) {
    TRACE_FUNCTION();
    // The lock is held through both downloads, so concurrent callers wait and then share one
    // result. The file itself is downloaded after the lock is released.
    std::lock_guard<std::mutex> lock(mutex_);
    if (release_ && !afresh) return release_;
    const std::string manifest = Download(serverUrl_ + kReleaseManifestName, kMaxReleaseManifestBytes);
    const std::string signature = Download(serverUrl_ + kReleaseSignatureName, kMaxReleaseSignatureBytes);
    ReleaseTrust trust = trust_;
    // Works on a copy because trust_ is const and its record flag must be off here.
    trust.record = false;
    try {
        release_ = std::make_shared<const ReleaseManifest>(AcceptRelease(serverUrl_, manifest, signature, trust));
    } catch (const ReleaseRefused& refused) {
        // A refused release also discards the one kept before, so the next picture has to fetch
        // and check again. A failed download throws earlier and leaves the kept release in place.
        release_.reset();
        throw NewsRefused(refused.what());
    }
    return release_;
}

SignedNewsFile SignedNews::Fetch(const std::string& path) {
    TRACE_FUNCTION();
    std::optional<std::string> type = NewsContentType(path);
    if (!type) throw NewsRefused(path + " is no news page or picture");
    const std::shared_ptr<const ReleaseManifest> release = Release(*type == "text/html");
    const ReleaseFile* listed = release->FindAs(path, ReleaseRole::kNews);
    if (!listed) throw NewsRefused(path + " is not in the signed release of " + serverUrl_ + " as news");
    // Checked before the download, so a huge listed size is never requested and the cast to size_t
    // below cannot truncate.
    if (listed->size > kMaxNewsFileBytes) throw NewsRefused(path + " is listed larger than 4 MiB");
    std::string bytes = Download(serverUrl_ + path, static_cast<std::size_t>(listed->size));
    // Download stops only bodies that are too long; a short one is caught here by its size, before
    // a hash is computed.
    if (bytes.size() != listed->size || Sha256Hex(bytes) != listed->sha256) {
        throw NewsRefused(path + " differs from the signed release of " + serverUrl_);
    }
    return {std::move(bytes), std::move(*type)};
}

}  // namespace launcher
