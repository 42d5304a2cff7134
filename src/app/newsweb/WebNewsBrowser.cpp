#include "app/newsweb/WebNewsBrowser.h"

#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include "app/newsweb/BrowserKeys.h"
#include "app/newsweb/NewsRequestFilter.h"
#include "app/newsweb/NewsWebPage.h"
#include "app/newsweb/SignedNewsScheme.h"

namespace launcher::newsweb {

namespace {

// A profile of the view's own rather than the engine's default one: the
// request filter and the scheme are the profile's, and no other page may
// share them or what the news page leaves behind. Without a storage name it
// is off the record: nothing reaches the disk.
std::unique_ptr<QWebEngineProfile> ProfileKeepingNothing(NewsRequestFilter* filter, SignedNewsScheme* scheme) {
    auto profile = std::make_unique<QWebEngineProfile>();
    profile->setHttpCacheType(QWebEngineProfile::NoCache);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    profile->setSpellCheckEnabled(false);
    profile->setUrlRequestInterceptor(filter);
    profile->installUrlSchemeHandler(kSignedNewsScheme, scheme);
    return profile;
}

}  // namespace

WebNewsBrowser::WebNewsBrowser(QWidget* parent, NewsBrowserEvents events)
    : filter_(std::make_unique<NewsRequestFilter>()),
      scheme_(std::make_unique<SignedNewsScheme>()),
      profile_(ProfileKeepingNothing(filter_.get(), scheme_.get())),
      view_(new QWebEngineView(parent)) {
    page_ = std::make_unique<NewsWebPage>(profile_.get(), std::move(events));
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
    filter_->UsePage(url);
    page_->UsePageAddress(url);
    page_->load(url);
}

void WebNewsBrowser::ShowBuiltInPage(const QString& html, const QUrl& address) {
    page_->ExpectBuiltInPage(address);
    page_->setHtml(html, address);
}

void WebNewsBrowser::UseRules(NewsPageRules rules) {
    page_->UseJavaScript(rules.javaScript);
    scheme_->UseSource(std::move(rules.signedFiles));
}

}  // namespace launcher::newsweb
