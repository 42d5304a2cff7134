#pragma once
// What the launcher fetches for a live news page: the page's own origin
// (scheme, host and port exactly) and nothing else, redirects included. A
// redirect is judged before it is followed, so a server that sends a part
// of its page elsewhere never makes the launcher connect there.

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace launcher::newsweb {

// Redirects followed for one request, all within the page's origin.
inline constexpr int kMaxLiveRedirects = 5;

// Whether `url` may be fetched for the live page `page`, both web addresses:
// http or https of the page's origin, with no user name or password in it.
bool MayFetchLive(const QUrl& page, const QUrl& url);

// The address to follow, or why not (then `refusal` is not empty).
struct RedirectDecision {
    QUrl next;
    QString refusal;
};

// A redirect from `from` to its Location header `location` (absolute or
// relative to `from`), after `redirectsSoFar` of the same request.
RedirectDecision DecideRedirect(const QUrl& page, const QUrl& from, const QByteArray& location, int redirectsSoFar);

}  // namespace launcher::newsweb
