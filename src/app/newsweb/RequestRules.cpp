/*
 * Holds the origin and kind tests for a page's requests, all of them stateless, so they can be
 * called from whichever thread the engine asks on.
 */
#include "app/newsweb/RequestRules.h"

#include "app/newsweb/LiveNewsAddress.h"
#include "app/window/news/NewsBrowser.h"

namespace launcher::newsweb {
namespace {

bool FetchableScheme(const QUrl& url) { return url.scheme() == QLatin1String(kSignedNewsScheme) || IsLiveAddress(url); }

}  // namespace

// An empty or hostless address matches nothing, not even itself, so an empty page refuses every
// request.
bool SameOrigin(const QUrl& a, const QUrl& b) {
    // QUrl keeps scheme and host in lower case already.
    return a.isValid() && b.isValid() && !a.host().isEmpty() && a.scheme() == b.scheme() && a.host() == b.host() &&
           EffectivePort(a) == EffectivePort(b);
}

bool MayRequest(const QUrl& page, const QUrl& url, RequestKind kind) {
    if (kind == RequestKind::kNeverNeeded) return false;
    // A plain https address fails here even against its own page; it has to be turned into its
    // live form first.
    return FetchableScheme(url) && SameOrigin(page, url);
}

bool FetchedByEngine(const QUrl& url) {
    for (const char* scheme : {"http", "https", "ws", "wss", "ftp"}) {
        if (url.scheme() == QLatin1String(scheme)) return true;
    }
    return false;
}

}  // namespace launcher::newsweb
