#include "app/newsweb/WebNewsBrowser.h"

#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include "app/newsweb/BrowserKeys.h"
#include "app/newsweb/LiveNewsAddress.h"
#include "app/newsweb/LiveNewsScheme.h"
#include "app/newsweb/NewsRequestFilter.h"
#include "app/newsweb/NewsWebPage.h"
#include "app/newsweb/SignedNewsScheme.h"

namespace launcher::newsweb {

namespace {

// A profile of the view's own rather than the engine's default one: the
// request filter and the schemes are the profile's, and no other page may
// share them or what the news page leaves behind. Without a storage name it
// is off the record: nothing reaches the disk.
std::unique_ptr<QWebEngineProfile> ProfileKeepingNothing(NewsRequestFilter* filter, SignedNewsScheme* scheme,
                                                         LiveNewsScheme* live) {
    auto profile = std::make_unique<QWebEngineProfile>();
    profile->setHttpCacheType(QWebEngineProfile::NoCache);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    profile->setSpellCheckEnabled(false);
    profile->setUrlRequestInterceptor(filter);
    profile->installUrlSchemeHandler(kSignedNewsScheme, scheme);
    profile->installUrlSchemeHandler(kLiveHttpsScheme, live);
    profile->installUrlSchemeHandler(kLiveHttpScheme, live);
    return profile;
}

}  // namespace

WebNewsBrowser::WebNewsBrowser(QWidget* parent, NewsBrowserEvents events)
    : filter_(std::make_unique<NewsRequestFilter>()),
      scheme_(std::make_unique<SignedNewsScheme>()),
      live_(std::make_unique<LiveNewsScheme>()),
      profile_(ProfileKeepingNothing(filter_.get(), scheme_.get(), live_.get())),
      view_(new QWebEngineView(parent)) {
    page_ = std::make_unique<NewsWebPage>(profile_.get(), std::move(events),
                                          [this](const QUrl& url) { ShowLive(url, true); });
    // Nothing is saved from the news page.
    QObject::connect(profile_.get(), &QWebEngineProfile::downloadRequested, page_.get(),
                     [](QWebEngineDownloadRequest* download) { download->cancel(); });
    view_->setPage(page_.get());
    view_->setContextMenuPolicy(Qt::NoContextMenu);
    view_->setAcceptDrops(false);
    new BrowserKeyFilter(view_);
}

WebNewsBrowser::~WebNewsBrowser() {
    delete view_.data();
    page_.reset();
    profile_.reset();
}

QWidget* WebNewsBrowser::Widget() { return view_; }

void WebNewsBrowser::Navigate(const QUrl& url) {
    // The engine runs a script address at once, with no navigation to ask
    // the view about: it is never loaded.
    if (url.scheme() == QLatin1String("javascript")) return;
    if (!LiveAddress(url).isEmpty()) {
        ShowLive(url, false);
    } else {
        ShowOther(url);
    }
}

void WebNewsBrowser::ShowLive(const QUrl& url, bool allowed) {
    const QUrl live = LiveAddress(url);
    filter_->UsePage(live);
    live_->UsePage(url);
    page_->UsePageAddress(live);
    if (allowed) page_->ExpectAllowed(live);
    page_->load(live);
}

void WebNewsBrowser::ShowOther(const QUrl& url) {
    filter_->UsePage(url);
    live_->UsePage({});
    page_->UsePageAddress(url);
    page_->load(url);
}

void WebNewsBrowser::ShowBuiltInPage(const QString& html, const QUrl& address) {
    live_->UsePage({});
    page_->ExpectBuiltInPage(address);
    page_->setHtml(html, address);
}

void WebNewsBrowser::UseRules(NewsPageRules rules) {
    page_->UseJavaScript(rules.javaScript);
    scheme_->UseSource(std::move(rules.signedFiles));
}

}  // namespace launcher::newsweb
