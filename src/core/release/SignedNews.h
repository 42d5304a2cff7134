#pragma once
// The studio's news pages and the pictures they show, taken from the update
// server only as its signed release lists them (role "news"): the view's
// engine sees a file's bytes once their size and SHA-256 match, and nothing
// of a file the release does not list.
//
// A page fetches and checks the release afresh, so a publication's new news
// shows on the next load; the pictures a page shows are measured by the
// release its page was. Checking a release here records nothing: the update
// worker records what it accepts from the same server.

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/release/ReleaseTrust.h"

namespace launcher {

// A news page or picture; real ones are tens of KiB, and the cap keeps a
// listed size from asking for more than a document's download brings.
inline constexpr std::size_t kMaxNewsFileBytes = std::size_t{4} << 20;

class NewsRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The body of `url` when the server answered 200, at most `maxBytes` of it
// (one more tells a longer body); nothing when it could not be fetched.
using NewsDownload = std::function<std::optional<std::string>(const std::string& url, std::size_t maxBytes)>;

struct SignedNewsFile {
    std::string bytes;
    std::string mimeType;
};

// The content type a news file is served with, by its extension (in any
// case): html pages and png, jpg, jpeg, gif, svg and webp pictures; nothing
// for any other file.
std::optional<std::string> NewsContentType(std::string_view path);

class SignedNews {
public:
    // News of the server at `serverUrl` (a base URL ending in "/"), checked
    // with `trust` (its `record` is ignored: nothing is recorded).
    SignedNews(std::string serverUrl, ReleaseTrust trust, NewsDownload download);

    // The file at `path`, relative to the server. Throws NewsRefused with the
    // reason: the release refused or out of reach, the file not listed as
    // news, of another type, listed larger than the cap, out of reach, or
    // other than listed. Safe to call from several threads at once.
    SignedNewsFile Fetch(const std::string& path);

private:
    std::shared_ptr<const ReleaseManifest> Release(bool afresh);
    std::string Download(const std::string& url, std::size_t maxBytes) const;

    const std::string serverUrl_;
    const ReleaseTrust trust_;
    const NewsDownload download_;
    std::mutex mutex_;
    std::shared_ptr<const ReleaseManifest> release_;
};

}  // namespace launcher
