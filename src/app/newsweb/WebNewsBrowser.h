#pragma once
// The news browser drawn by the web engine: a view with its own page on a
// profile that keeps nothing (no disk, no cache, no cookies that outlive the
// process, no history).

#include <QPointer>
#include <memory>

#include "app/window/news/NewsBrowser.h"

class QWebEngineProfile;
class QWebEngineView;

namespace launcher::newsweb {

class NewsWebPage;

class WebNewsBrowser : public NewsBrowser {
public:
    WebNewsBrowser(QWidget* parent, NewsBrowserEvents events);
    ~WebNewsBrowser() override;
    WebNewsBrowser(const WebNewsBrowser&) = delete;
    WebNewsBrowser& operator=(const WebNewsBrowser&) = delete;

    QWidget* Widget() override;
    void Navigate(const QUrl& url) override;
    void ShowBuiltInPage(const QString& html, const QUrl& address) override;

private:
    // The page must go before its profile; the view may already have gone
    // with its parent. `profile_` is the engine's own or `ownProfile_`.
    std::unique_ptr<QWebEngineProfile> ownProfile_;
    QWebEngineProfile* profile_;
    std::unique_ptr<NewsWebPage> page_;
    QPointer<QWebEngineView> view_;
};

}  // namespace launcher::newsweb
