#pragma once
// What a news page may request besides itself: only files of its own
// origin, and of those only the kinds a page of news is made of. A frame, a
// script or a picture from anywhere else would run or be fetched inside the
// launcher's window with nothing vouching for it, and workers, pings and
// reports are nothing a news page needs. Every request goes to one of the
// launcher's schemes (signed files or a live page): nothing is left to the
// engine's own network stack, which follows a redirect before any rule
// here sees where it leads.

#include <QUrl>

namespace launcher::newsweb {

// The page's own navigations are not among them: the view's navigation rules
// decide those (NewsBrowser.h).
enum class RequestKind {
    kSubFrame,
    // Styles, scripts, pictures, fonts, media and a script's own requests.
    kPart,
    // Workers, service workers, prefetches, pings, reports, plugins,
    // favicons, web sockets and whatever the engine cannot name.
    kNeverNeeded,
};

// Scheme, host and port alike (a port not written is the scheme's own).
bool SameOrigin(const QUrl& a, const QUrl& b);

// Whether the page loaded from `page` may request `url`: a signed-news or
// live address of the page's own origin, of a kind it needs.
bool MayRequest(const QUrl& page, const QUrl& url, RequestKind kind);

// Whether the engine would fetch `url` over its own network stack (http,
// https, ws, wss, ftp): never, not even for the page itself, which is shown
// under its live address instead.
bool FetchedByEngine(const QUrl& url);

}  // namespace launcher::newsweb
