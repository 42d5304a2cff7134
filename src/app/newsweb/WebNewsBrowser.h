#pragma once
// The news browser drawn by the web engine: a view with its own page on a
// private profile that keeps nothing (no disk, no cache, no cookies that
// outlive the process, no history), sees every request its pages make, and
// answers the launcher's schemes: the studio's signed files, and a live
// page's requests, which the launcher fetches from the page's origin alone.

#include <QPointer>
#include <memory>

#include "app/window/news/NewsBrowser.h"

class QWebEngineProfile;
class QWebEngineView;

namespace launcher::newsweb {

class LiveNewsScheme;
class NewsRequestFilter;
class NewsWebPage;
class SignedNewsScheme;

class WebNewsBrowser : public NewsBrowser {
public:
    WebNewsBrowser(QWidget* parent, NewsBrowserEvents events);
    ~WebNewsBrowser() override;
    WebNewsBrowser(const WebNewsBrowser&) = delete;
    WebNewsBrowser& operator=(const WebNewsBrowser&) = delete;

    QWidget* Widget() override;
    void Navigate(const QUrl& url) override;
    void ShowBuiltInPage(const QString& html, const QUrl& address) override;
    void UseRules(NewsPageRules rules) override;

private:
    // The web address `url` under its live address; `allowed` when the view
    // allowed it already.
    void ShowLive(const QUrl& url, bool allowed);
    // Any other address, as it is: the view's rules decide whether it loads.
    void ShowOther(const QUrl& url);

    // Destroyed in reverse: the page before its profile, the profile before
    // the filter and the schemes it uses. The view may already have gone with
    // its parent.
    std::unique_ptr<NewsRequestFilter> filter_;
    std::unique_ptr<SignedNewsScheme> scheme_;
    std::unique_ptr<LiveNewsScheme> live_;
    std::unique_ptr<QWebEngineProfile> profile_;
    std::unique_ptr<NewsWebPage> page_;
    QPointer<QWebEngineView> view_;
};

}  // namespace launcher::newsweb
