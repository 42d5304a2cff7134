#include "app/newsweb/WebNewsBrowser.h"

#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include "app/newsweb/BrowserKeys.h"
#include "app/newsweb/NewsWebPage.h"

namespace launcher::newsweb {

namespace {

// The engine's default profile when it keeps nothing, as it does from Qt 6 on:
// it is made with the engine anyway, and a second profile beside it costs the
// news page a good part of its start. Otherwise one of our own that keeps
// nothing, in `own`.
QWebEngineProfile* ProfileKeepingNothing(std::unique_ptr<QWebEngineProfile>& own) {
    QWebEngineProfile* profile = QWebEngineProfile::defaultProfile();
    if (!profile->isOffTheRecord()) {
        own = std::make_unique<QWebEngineProfile>();  // no storage name: off the record
        profile = own.get();
    }
    profile->setHttpCacheType(QWebEngineProfile::NoCache);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    profile->setSpellCheckEnabled(false);
    return profile;
}

}  // namespace

WebNewsBrowser::WebNewsBrowser(QWidget* parent, NewsBrowserEvents events)
    : profile_(ProfileKeepingNothing(ownProfile_)), page_(nullptr), view_(new QWebEngineView(parent)) {
    page_ = std::make_unique<NewsWebPage>(profile_, std::move(events));
    // Nothing is saved from the news page.
    QObject::connect(profile_, &QWebEngineProfile::downloadRequested, page_.get(),
                     [](QWebEngineDownloadRequest* download) { download->cancel(); });
    view_->setPage(page_.get());
    view_->setContextMenuPolicy(Qt::NoContextMenu);
    new BrowserKeyFilter(view_);
}

WebNewsBrowser::~WebNewsBrowser() {
    delete view_.data();
    page_.reset();
    ownProfile_.reset();
}

QWidget* WebNewsBrowser::Widget() { return view_; }

void WebNewsBrowser::Navigate(const QUrl& url) { page_->load(url); }

void WebNewsBrowser::ShowBuiltInPage(const QString& html, const QUrl& address) {
    page_->ExpectBuiltInPage(address);
    page_->setHtml(html, address);
}

}  // namespace launcher::newsweb
