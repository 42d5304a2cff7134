#pragma once
// The page behind the news view: every navigation of its main frame is asked
// of the view's rules, a frame inside it loads only from the page's own
// origin, every finished load is reported, and nothing else of a browser
// (new windows, history, downloads, permissions, files, protocol handlers)
// is let through. A live page is shown under its live address
// (LiveNewsAddress.h), and the view hears of it under its web address.

#include <QUrl>
#include <QWebEnginePage>
#include <functional>
#include <optional>

#include "app/window/news/NewsBrowser.h"

class QWebEngineLoadingInfo;
class QWebEngineNewWindowRequest;

namespace launcher::newsweb {

class NewsWebPage : public QWebEnginePage {
public:
    // `showWeb` shows a web address the view allowed, under its live address
    // (the engine never fetches the web itself).
    NewsWebPage(QWebEngineProfile* profile, NewsBrowserEvents events, std::function<void(const QUrl&)> showWeb);

    // The next navigation to inline content, and only that one, is one of
    // the view's own pages, reported under `address`.
    void ExpectBuiltInPage(const QUrl& address);
    // The page's own address from now on: its frames are measured by it.
    void UsePageAddress(const QUrl& page);
    // The next navigation of the main frame, if it is to `live`, was allowed
    // by the view already (under its web address) and is not asked again.
    void ExpectAllowed(const QUrl& live);
    void UseJavaScript(bool on);

    void triggerAction(WebAction action, bool checked = false) override;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;
    QStringList chooseFiles(FileSelectionMode mode, const QStringList& oldFiles,
                            const QStringList& acceptedMimeTypes) override;

private:
    void Secure();
    void OnLoadingChanged(const QWebEngineLoadingInfo& loading);
    void OnNewWindowRequested(QWebEngineNewWindowRequest& request);
    bool TakeBuiltInPage(const QUrl& url);
    bool EndsBuiltInPage(const QUrl& url) const;
    bool TakeAllowed(const QUrl& url);

    NewsBrowserEvents events_;
    std::function<void(const QUrl&)> showWeb_;
    std::optional<QUrl> allowed_;
    std::optional<QUrl> builtInAddress_;
    // Set by ExpectBuiltInPage, spent by the one navigation it announced: a
    // page that later asks for inline content of its own is not let through
    // as one of ours.
    bool builtInPending_ = false;
    QUrl page_;
    // The last address of the web the view allowed: a load of the web ends
    // reported under it, as the view asked for it (a redirect or a fragment
    // does not change it). Loads the engine gives up for a newer one are not
    // reported at all.
    QUrl navigating_;
};

}  // namespace launcher::newsweb
