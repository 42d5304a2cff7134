/*
 * Judges where a live page's fetch may go: DecideRedirect makes a Location header absolute, then
 * puts it through MayFetchLive, while the caller keeps the redirect count.
 */
#include "app/newsweb/LiveFetchRules.h"

#include "app/newsweb/LiveNewsAddress.h"
#include "app/newsweb/RequestRules.h"

namespace launcher::newsweb {

bool MayFetchLive(const QUrl& page, const QUrl& url) {
    // Credentials in an address would be sent to the server as they are.
    return IsWebAddress(page) && IsWebAddress(url) && url.userInfo().isEmpty() && SameOrigin(page, url);
}

RedirectDecision DecideRedirect(const QUrl& page, const QUrl& from, const QByteArray& location, int redirectsSoFar) {
    // With a limit of 5, counts 0 to 4 go on and a sixth redirect is refused.
    if (redirectsSoFar >= kMaxLiveRedirects) {
        return {{}, QStringLiteral("more than %1 redirects from %2").arg(kMaxLiveRedirects).arg(from.toString())};
    }
    const QByteArray written = location.trimmed();
    if (written.isEmpty()) return {{}, QStringLiteral("a redirect without an address from %1").arg(from.toString())};
    const QUrl relative = QUrl::fromEncoded(written, QUrl::TolerantMode);
    if (!relative.isValid()) {
        return {{}, QStringLiteral("a redirect to no valid address (%1)").arg(QString::fromLatin1(written))};
    }
    // Resolved before it is judged: a bare "b.css" has no scheme or host and would fail
    // MayFetchLive, but from "/news/a.css" it becomes "/news/b.css" on the same host.
    QUrl next = from.resolved(relative);
    next.setFragment({});
    if (!MayFetchLive(page, next)) {
        return {{}, QStringLiteral("a redirect to %1, outside the page's origin").arg(next.toString())};
    }
    return {next, {}};
}

}  // namespace launcher::newsweb
