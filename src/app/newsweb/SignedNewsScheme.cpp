#include "app/newsweb/SignedNewsScheme.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QMutexLocker>
#include <QPointer>
#include <QThreadPool>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <cstdio>

namespace launcher::newsweb {
namespace {

void Answer(QWebEngineUrlRequestJob* job, const NewsFile& file) {
    if (!file.refusal.isEmpty()) {
        std::fprintf(stderr, "launcher: news file refused: %s\n", qPrintable(file.refusal));
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    // The job owns the body and ends it with itself.
    auto* body = new QBuffer(job);
    body->setData(file.bytes);
    body->open(QIODevice::ReadOnly);
    job->reply(file.mimeType, body);
}

}  // namespace

void RegisterSignedNewsScheme() {
    const QByteArray name(kSignedNewsScheme);
    if (QWebEngineUrlScheme::schemeByName(name).name() == name) return;
    QWebEngineUrlScheme scheme(name);
    // With a host, a page's relative addresses resolve as on the web and the
    // page has an origin its requests are measured against.
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme);
    QWebEngineUrlScheme::registerScheme(scheme);
}

void SignedNewsScheme::UseSource(std::function<NewsFile(const QString& path)> source) {
    QMutexLocker lock(&mutex_);
    source_ = std::move(source);
}

std::function<NewsFile(const QString& path)> SignedNewsScheme::Source() const {
    QMutexLocker lock(&mutex_);
    return source_;
}

void SignedNewsScheme::requestStarted(QWebEngineUrlRequestJob* job) {
    std::function<NewsFile(const QString& path)> source = Source();
    if (!source || job->requestMethod() != "GET") {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    // The address's path without its leading "/" is the file's path on the
    // server.
    const QString path = job->requestUrl().path().mid(1);
    QPointer<QWebEngineUrlRequestJob> target(job);
    // A download must not hold the window; the answer goes back to the
    // window's thread, where the job lives, unless the engine gave it up.
    QThreadPool::globalInstance()->start([source = std::move(source), path, target] {
        NewsFile file = source(path);
        QCoreApplication* application = QCoreApplication::instance();
        if (!application) return;  // the window is gone, and the job with it
        QMetaObject::invokeMethod(
            application,
            [target, file = std::move(file)] {
                if (target) Answer(target, file);
            },
            Qt::QueuedConnection);
    });
}

}  // namespace launcher::newsweb
