#pragma once
// A live news page is shown under schemes of the launcher's own, so that the
// engine hands every request of the page to the launcher (LiveNewsScheme)
// instead of fetching it over its own network stack, which follows a
// redirect to any host before anything of ours sees it. One scheme stands
// for https and one for http, so that the page keeps an origin of its own
// (scheme, host and port) and its relative addresses resolve as on the web.

#include <QUrl>

namespace launcher::newsweb {

inline constexpr char kLiveHttpsScheme[] = "launcher-live-https";
inline constexpr char kLiveHttpScheme[] = "launcher-live-http";

// http and https: what the engine would fetch itself.
bool IsWebAddress(const QUrl& url);
bool IsLiveAddress(const QUrl& url);

// The live address that stands for the web address `web`, or an empty one
// when `web` is no http or https address.
QUrl LiveAddress(const QUrl& web);

// The web address a live address stands for (without its scheme's own port
// written out); any other address as it is.
QUrl WebAddressOf(const QUrl& url);

// The port an address of the web or a live address goes to, its scheme's own
// when it names none; -1 for any other scheme without one.
int EffectivePort(const QUrl& url);

}  // namespace launcher::newsweb
