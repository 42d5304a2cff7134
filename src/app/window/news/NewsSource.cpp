/*
 * Turns the news URL and settings into a plan that holds either an address with its permissions or
 * a refusal and no address. A live page keeps its own URL once scheme and host pass. Otherwise the
 * URL must lie under the update server, and the path left after that prefix is rewritten to the
 * signed scheme.
 */
#include "app/window/news/NewsSource.h"

#include "app/window/news/NewsBrowser.h"

namespace launcher::news {
namespace {

NewsPlan Refused(const QString& why) {
    NewsPlan plan;
    plan.refusal = why;
    return plan;
}

NewsPlan PlanLive(const QUrl& page, const NewsSettings& settings) {
    const bool https = page.scheme() == QLatin1String("https");
    // Only the literal address passes over plain http; "localhost" is refused. QUrl keeps scheme
    // and host in lower case, so exact comparison is enough.
    const bool loopback = page.scheme() == QLatin1String("http") && page.host() == QLatin1String("127.0.0.1");
    if (!page.isValid() || page.host().isEmpty() || (!https && !loopback)) {
        return Refused("the live news page " + page.toString() + " is not an https address");
    }
    NewsPlan plan;
    plan.address = page;
    plan.javaScript = settings.javaScript;
    return plan;
}

NewsPlan PlanSigned(const QString& newsUrl, const NewsSettings& settings) {
    const QString server = settings.updateServer;
    if (server.isEmpty() || !server.endsWith('/') || !newsUrl.startsWith(server, Qt::CaseInsensitive)) {
        return Refused("the news page " + newsUrl + " is not published on the update server " + server);
    }
    // The file alone is listed: a question or a place in the page is no
    // part of it.
    const QString path = QUrl(newsUrl.mid(server.size())).path();
    if (path.isEmpty()) return Refused("the news URL " + newsUrl + " names no file");
    NewsPlan plan;
    plan.address = SignedNewsAddress(path);
    plan.signedFiles = true;
    plan.javaScript = settings.javaScript;
    return plan;
}

}  // namespace

QUrl SignedNewsAddress(const QString& path) {
    return QUrl(QString(kSignedNewsScheme) + "://" + kSignedNewsHost + "/" + path);
}

NewsPlan PlanNews(const QString& newsUrl, const NewsSettings& settings) {
    if (newsUrl.isEmpty()) return Refused("the settings name no news page");
    return settings.live ? PlanLive(QUrl(newsUrl), settings) : PlanSigned(newsUrl, settings);
}

}  // namespace launcher::news
