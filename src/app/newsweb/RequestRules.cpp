#include "app/newsweb/RequestRules.h"

#include "app/window/news/NewsBrowser.h"

namespace launcher::newsweb {
namespace {

bool FetchableScheme(const QString& scheme) {
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
           scheme == QLatin1String(kSignedNewsScheme);
}

int EffectivePort(const QUrl& url) {
    if (url.scheme() == QLatin1String("https")) return url.port(443);
    if (url.scheme() == QLatin1String("http")) return url.port(80);
    return url.port(-1);
}

}  // namespace

bool SameOrigin(const QUrl& a, const QUrl& b) {
    // QUrl keeps scheme and host in lower case already.
    return a.isValid() && b.isValid() && !a.host().isEmpty() && a.scheme() == b.scheme() && a.host() == b.host() &&
           EffectivePort(a) == EffectivePort(b);
}

bool MayRequest(const QUrl& page, const QUrl& url, RequestKind kind) {
    if (kind == RequestKind::kNeverNeeded) return false;
    return FetchableScheme(url.scheme()) && SameOrigin(page, url);
}

}  // namespace launcher::newsweb
