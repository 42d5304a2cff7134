#pragma once
// Sees every request the engine makes for the news view's profile (the
// page, its frames and everything they load, workers included) and blocks
// each one the request rules do not allow for the page being shown.

#include <QMutex>
#include <QUrl>
#include <QWebEngineUrlRequestInterceptor>

namespace launcher::newsweb {

class NewsRequestFilter : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    // The page now loading: requests are measured against its origin.
    void UsePage(const QUrl& page);

    void interceptRequest(QWebEngineUrlRequestInfo& info) override;

private:
    QUrl Page() const;

    // The engine may ask from another thread than the one that navigates.
    mutable QMutex mutex_;
    QUrl page_;
};

}  // namespace launcher::newsweb
