#pragma once
// The seam between the news view and the web engine that draws its pages.
//
// The engine is large and not present on every machine, so it lives in a
// module of its own that the window loads after its first paint. The view
// keeps every rule (which addresses load, what a new window does, when the
// loading picture shows); the engine only draws, reports and asks. This
// header is all the module shares with the launcher: no library of ours is
// linked into it, so nothing here may need code outside this file.

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QtPlugin>
#include <functional>
#include <memory>

class QWidget;

namespace launcher {

// What the engine reports. Every callback runs on the window's thread.
struct NewsBrowserEvents {
    // Before any navigation of the main frame, whatever started it (the view,
    // a link, a script, a redirect): false stops it from happening.
    std::function<bool(const QUrl& url)> allowNavigation;
    // A navigation of the main frame has ended: loaded or failed.
    std::function<void(const QUrl& url)> navigationCompleted;
    std::function<void(const QUrl& url)> navigationFailed;
    // The page asked for a new window (a link with a target, a script):
    // no window is opened; the address is the one it asked for.
    std::function<void(const QUrl& url)> newWindowRequested;
};

// The scheme under which the studio's signed news files are shown: the
// engine asks NewsPageRules::signedFiles for every address under it, and
// nothing else answers there.
inline constexpr char kSignedNewsScheme[] = "launcher-news";

// A signed news file, or why it is refused (then `refusal` is not empty).
struct NewsFile {
    QByteArray bytes;
    QByteArray mimeType;
    QString refusal;
};

// What the pages loaded from now on may do. Each page loads only from its own
// origin: sub-frames, scripts, pictures and styles of any other origin are
// never requested.
struct NewsPageRules {
    bool javaScript = false;
    // The file at `path` (relative to the server the studio published for)
    // as the signed release lists it. Called off the window's thread, and
    // may take as long as a download does.
    std::function<NewsFile(const QString& path)> signedFiles;
};

class NewsBrowser {
public:
    virtual ~NewsBrowser() = default;
    // The widget to place in the view; owned by this object.
    virtual QWidget* Widget() = 0;
    // Without history and without reading or writing any cache.
    virtual void Navigate(const QUrl& url) = 0;
    // One of the view's own pages; `address` is the address it is reported
    // under in the events.
    virtual void ShowBuiltInPage(const QString& html, const QUrl& address) = 0;
    // For the navigations that follow. A browser that runs no page content
    // has nothing to restrict.
    virtual void UseRules(NewsPageRules rules) { (void)rules; }
};

class NewsBrowserFactory {
public:
    virtual ~NewsBrowserFactory() = default;
    // Nothing, and why in `whyNot`, when the engine cannot start here.
    virtual std::unique_ptr<NewsBrowser> Create(QWidget* parent, NewsBrowserEvents events, QString* whyNot) = 0;
};

}  // namespace launcher

#define LAUNCHER_NEWS_BROWSER_FACTORY_IID "org.ostrand.launcher.NewsBrowserFactory/2"
Q_DECLARE_INTERFACE(launcher::NewsBrowserFactory, LAUNCHER_NEWS_BROWSER_FACTORY_IID)
