#pragma once
// The middle of the main window: the news page of the current update server
// in the current language, and nothing else. Links to other addresses are not
// followed; pages that ask for a new window go to the player's own browser
// when they are web addresses. While the news page loads the loading picture
// covers the view. A settings change heard on the hub loads the news afresh.
//
// The rules live here; the browser (the web engine, or the plain fallback
// until the engine is there) only draws and reports.

#include <QRect>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>

#include "app/window/news/NewsBrowser.h"
#include "app/window/news/NewsSource.h"
#include "core/release/ReleaseTrust.h"

namespace launcher {

class NewsOverlay;

// What the view does outside itself; tests give their own, so that no test
// ever starts a real browser.
struct NewsViewHooks {
    std::function<QString()> newsUrl;
    // What the signed settings say of the news (news/NewsSource.h).
    std::function<news::NewsSettings()> newsSettings;
    // The signed news files of the update server at `serverUrl`.
    std::function<std::function<NewsFile(const QString& path)>(const QString& serverUrl)> signedFiles;
    std::function<void(const QUrl& url)> openInDefaultBrowser;
    std::function<void(QWidget* owner, const QString& text)> showError;
    // The picture at a resource path.
    std::function<QImage(const QString& path)> picture;

    // The launcher's news URL and news settings, the server's signed files,
    // the desktop's browser, an error box, the compiled-in pictures.
    // `release`: the keys and format the launcher trusts, which vouch for the news too.
    static NewsViewHooks Real(const ReleaseIdentity& release);
};

// Makes a browser for `parent` reporting to `events`; nothing, and why in
// `whyNot`, when it cannot.
using NewsBrowserMaker =
    std::function<std::unique_ptr<NewsBrowser>(QWidget* parent, NewsBrowserEvents events, QString* whyNot)>;

class NewsView : public QWidget {
    Q_OBJECT

public:
    // Its place in the main window.
    static constexpr QRect kPlace{6, 85, 708, 385};

    // Starts on the plain browser with the empty page and listens to the hub.
    NewsView(NewsViewHooks hooks, QWidget* parent);
    ~NewsView() override;

    // The searching page, then the news page.
    void OnInitialUpdate();
    void LayoutOverlay();
    void NavigateToNews();
    // What each layout pass of the main window asks: both of the above.
    void LayoutPass();

    // Moves onto a browser from `maker` and loads the news again; without
    // one the current browser stays.
    bool UseBrowser(const NewsBrowserMaker& maker, QString* whyNot);

    NewsBrowser* Browser() const { return browser_.get(); }
    NewsOverlay* Overlay() const { return overlay_; }

protected:
    void customEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    NewsBrowserEvents Events();
    // The address the news page loads under, as last planned.
    QString NewsAddress() const;
    void RefuseNews(const QString& why);
    bool AllowNavigation(const QUrl& url);
    void NavigationCompleted(const QUrl& url);
    void NavigationFailed(const QUrl& url);
    void NewWindowRequested(const QUrl& url);
    void Place(QWidget* browserWidget);

    NewsViewHooks hooks_;
    news::NewsPlan plan_;
    NewsOverlay* overlay_ = nullptr;
    std::unique_ptr<NewsBrowser> browser_;
};

}  // namespace launcher
