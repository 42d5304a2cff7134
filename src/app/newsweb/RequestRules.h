#pragma once
// What a news page may request besides itself: only files of its own
// origin, and of those only the kinds a page of news is made of. A frame, a
// script or a picture from anywhere else would run or be fetched inside the
// launcher's window with nothing vouching for it, and workers, pings and
// reports are nothing a news page needs.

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

// Whether the page loaded from `page` may request `url`: an http, https or
// signed-news address of the page's own origin, of a kind it needs.
bool MayRequest(const QUrl& page, const QUrl& url, RequestKind kind);

}  // namespace launcher::newsweb
