/*
 * Sorts an address by two tests, built-in prefix and equality with the news address, and turns the
 * result into what happens on navigation, completion and failure. A new window is judged by scheme
 * and validity instead. No state is kept here, so the caller passes the current news address each
 * time.
 */
#include "app/window/news/NewsNavigation.h"

namespace launcher::news {
namespace {

// Both sides through QUrl, so that an address reported by the browser and the
// one in the settings meet in the same encoding.
QString Comparable(const QUrl& url) { return url.toString(QUrl::FullyEncoded); }

}  // namespace

bool IsBuiltIn(const QUrl& url) { return Comparable(url).startsWith(kBuiltInPrefix, Qt::CaseInsensitive); }

bool IsNewsUrl(const QUrl& url, const QString& newsUrl) {
    // Without the first test an empty `url` would equal an empty news address and pass as the news
    // page.
    if (newsUrl.isEmpty() || IsBuiltIn(url)) return false;
    return Comparable(url).compare(Comparable(QUrl(newsUrl)), Qt::CaseInsensitive) == 0;
}

NavigationDecision DecideNavigation(const QUrl& url, const QString& newsUrl) {
    if (IsBuiltIn(url)) return {true, false};
    const bool news = IsNewsUrl(url, newsUrl);
    return {news, news};
}

NewWindowAction DecideNewWindow(const QUrl& url) {
    const QString scheme = url.scheme();
    const bool web =
        scheme.compare("http", Qt::CaseInsensitive) == 0 || scheme.compare("https", Qt::CaseInsensitive) == 0;
    return web && url.isValid() ? NewWindowAction::kOpenInDefaultBrowser : NewWindowAction::kNothing;
}

bool CompletionHidesOverlay(const QUrl& url, const QString& newsUrl) { return IsNewsUrl(url, newsUrl); }

FailureAction DecideFailure(const QUrl& url, const QString& newsUrl) {
    if (IsBuiltIn(url)) return FailureAction::kNothing;
    return IsNewsUrl(url, newsUrl) ? FailureAction::kShowNotRespondingPage : FailureAction::kReportUnknownUrl;
}

}  // namespace launcher::news
