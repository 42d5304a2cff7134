#pragma once
// The page behind the news view: every navigation of its main frame is asked
// of the view's rules, every finished one is reported, and nothing else of a
// browser (new windows, history, downloads, permissions) is let through.

#include <QUrl>
#include <QWebEnginePage>
#include <optional>

#include "app/window/news/NewsBrowser.h"

class QWebEngineLoadingInfo;
class QWebEngineNewWindowRequest;

namespace launcher::newsweb {

class NewsWebPage : public QWebEnginePage {
public:
    NewsWebPage(QWebEngineProfile* profile, NewsBrowserEvents events);

    // The next navigation to inline content is one of the view's own pages,
    // reported under `address`.
    void ExpectBuiltInPage(const QUrl& address);

    void triggerAction(WebAction action, bool checked = false) override;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;

private:
    void Secure();
    void OnLoadingChanged(const QWebEngineLoadingInfo& loading);
    void OnNewWindowRequested(QWebEngineNewWindowRequest& request);
    bool IsBuiltInPage(const QUrl& url) const;

    NewsBrowserEvents events_;
    std::optional<QUrl> builtInAddress_;
    // The last address of the web the view allowed: a load of the web ends
    // reported under it, as the view asked for it (a redirect or a fragment
    // does not change it). Loads the engine gives up for a newer one are not
    // reported at all.
    QUrl navigating_;
};

}  // namespace launcher::newsweb
