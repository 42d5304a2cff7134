#pragma once
// The studio's signed news files, served to the engine under the launcher's
// own scheme. Each file is fetched and checked against the signed release by
// the launcher (NewsPageRules::signedFiles) off the window's thread; the
// engine sees its bytes only once they passed, and a refused file fails its
// request.

#include <QMutex>
#include <QWebEngineUrlSchemeHandler>
#include <functional>

#include "app/window/news/NewsBrowser.h"

namespace launcher::newsweb {

// Makes the scheme known to the engine (an address with a host, a secure
// origin of its own). Call before the engine starts; calling again is
// harmless.
void RegisterSignedNewsScheme();

class SignedNewsScheme : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;

    // Where the files come from from now on; without a source every request
    // is refused.
    void UseSource(std::function<NewsFile(const QString& path)> source);

    void requestStarted(QWebEngineUrlRequestJob* job) override;

private:
    std::function<NewsFile(const QString& path)> Source() const;

    mutable QMutex mutex_;
    std::function<NewsFile(const QString& path)> source_;
};

}  // namespace launcher::newsweb
