#include "app/newsweb/WebNewsBrowser.h"

#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include "app/newsweb/BrowserKeys.h"
#include "app/newsweb/NewsWebPage.h"

namespace launcher::newsweb {

WebNewsBrowser::WebNewsBrowser(QWidget* parent, NewsBrowserEvents events)
    : profile_(std::make_unique<QWebEngineProfile>()),  // no storage name: off the record
      page_(nullptr),
      view_(new QWebEngineView(parent)) {
    profile_->setHttpCacheType(QWebEngineProfile::NoCache);
    profile_->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    profile_->setSpellCheckEnabled(false);
    // Nothing is saved from the news page.
    QObject::connect(profile_.get(), &QWebEngineProfile::downloadRequested, profile_.get(),
                     [](QWebEngineDownloadRequest* download) { download->cancel(); });
    page_ = std::make_unique<NewsWebPage>(profile_.get(), std::move(events));
    view_->setPage(page_.get());
    view_->setContextMenuPolicy(Qt::NoContextMenu);
    new BrowserKeyFilter(view_);
}

WebNewsBrowser::~WebNewsBrowser() {
    delete view_.data();
    page_.reset();
    profile_.reset();
}

QWidget* WebNewsBrowser::Widget() { return view_; }

void WebNewsBrowser::Navigate(const QUrl& url) { page_->load(url); }

void WebNewsBrowser::ShowBuiltInPage(const QString& html, const QUrl& address) {
    page_->ExpectBuiltInPage(address);
    page_->setHtml(html, address);
}

}  // namespace launcher::newsweb
