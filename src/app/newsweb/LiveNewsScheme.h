#pragma once
// A live news page's requests, answered by the launcher: the engine shows the
// page under its live address (LiveNewsAddress.h) and asks this handler for
// the page and every part of it; each is fetched by LiveFetch from the
// page's own origin alone, on the window's thread without holding it.

#include <QUrl>
#include <QWebEngineUrlSchemeHandler>
#include <memory>

class QNetworkAccessManager;

namespace launcher::newsweb {

// Makes the live schemes known to the engine (addresses with a host and a
// port, https's secure as https is). Call before the engine starts; calling
// again is harmless.
void RegisterLiveNewsSchemes();

class LiveNewsScheme : public QWebEngineUrlSchemeHandler {
public:
    explicit LiveNewsScheme(QObject* parent = nullptr);
    ~LiveNewsScheme() override;
    LiveNewsScheme(const LiveNewsScheme&) = delete;
    LiveNewsScheme& operator=(const LiveNewsScheme&) = delete;

    // The web address of the live page now shown; requests are fetched only
    // from its origin. An empty one (a signed or built-in page) refuses all.
    void UsePage(const QUrl& page);

    void requestStarted(QWebEngineUrlRequestJob* job) override;

private:
    std::unique_ptr<QNetworkAccessManager> network_;
    QUrl page_;
};

}  // namespace launcher::newsweb
