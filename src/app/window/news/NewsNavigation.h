#pragma once
// The rules that keep the player on the news page, as plain functions over
// addresses. Every comparison ignores letter case: the server, the settings
// and the browser may each spell the same address differently.

#include <QString>
#include <QUrl>

namespace launcher::news {

// Our own pages live under this prefix; nothing on the network starts with it.
inline constexpr char kBuiltInPrefix[] = "res://";

bool IsBuiltIn(const QUrl& url);
// The news page itself, never one of our own pages.
bool IsNewsUrl(const QUrl& url, const QString& newsUrl);

struct NavigationDecision {
    bool allow = false;
    // The news page starts loading: the loading picture covers the view.
    bool showOverlay = false;
};
// Our pages and the news page load; every other address stays where it was.
NavigationDecision DecideNavigation(const QUrl& url, const QString& newsUrl);

enum class NewWindowAction { kOpenInDefaultBrowser, kNothing };
// Only web addresses leave the launcher; a file, a program or any other
// scheme is never opened.
NewWindowAction DecideNewWindow(const QUrl& url);

// The loading picture goes once the news page has loaded.
bool CompletionHidesOverlay(const QUrl& url, const QString& newsUrl);

enum class FailureAction {
    // The news server did not answer: our page saying so, the loading
    // picture stays until a later news load completes.
    kShowNotRespondingPage,
    kReportUnknownUrl,
    // One of our own pages, replaced before it had finished: nothing to tell.
    kNothing,
};
FailureAction DecideFailure(const QUrl& url, const QString& newsUrl);

// The text of the error box for a failure that is not the news page's.
inline constexpr char kUnknownUrlText[] = "Unknown URL detected";

}  // namespace launcher::news
