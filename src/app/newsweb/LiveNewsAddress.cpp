/*
 * Translates between web and live addresses by swapping the scheme and keeping host, path and
 * query, with one table giving both directions and the port lookup the same pairs.
 */
#include "app/newsweb/LiveNewsAddress.h"

namespace launcher::newsweb {
namespace {

constexpr struct {
    const char* web;
    const char* live;
    int port;
} kSchemes[] = {
    {"https", kLiveHttpsScheme, 443},
    {"http", kLiveHttpScheme, 80},
};

}  // namespace

bool IsWebAddress(const QUrl& url) {
    return url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http");
}

bool IsLiveAddress(const QUrl& url) {
    return url.scheme() == QLatin1String(kLiveHttpsScheme) || url.scheme() == QLatin1String(kLiveHttpScheme);
}

QUrl LiveAddress(const QUrl& web) {
    for (const auto& scheme : kSchemes) {
        // An address without a host has no origin to measure requests against, so it gets the
        // empty result too.
        if (web.scheme() != QLatin1String(scheme.web) || web.host().isEmpty()) continue;
        QUrl live = web;
        live.setScheme(QLatin1String(scheme.live));
        return live;
    }
    return {};
}

QUrl WebAddressOf(const QUrl& url) {
    for (const auto& scheme : kSchemes) {
        // A web address matches no live scheme and comes back unchanged, so callers may pass
        // either kind. A live https address with port 443 loses the port, one with 8443 keeps it.
        if (url.scheme() != QLatin1String(scheme.live)) continue;
        QUrl web = url;
        web.setScheme(QLatin1String(scheme.web));
        // The engine writes out the port it knows as the scheme's own, the
        // launcher's addresses do not: the same page compares equal either way.
        if (web.port() == scheme.port) web.setPort(-1);
        return web;
    }
    return url;
}

int EffectivePort(const QUrl& url) {
    for (const auto& scheme : kSchemes) {
        if (url.scheme() == QLatin1String(scheme.web) || url.scheme() == QLatin1String(scheme.live)) {
            // A written port wins; the table's port is only the fallback.
            return url.port(scheme.port);
        }
    }
    return url.port(-1);
}

}  // namespace launcher::newsweb
