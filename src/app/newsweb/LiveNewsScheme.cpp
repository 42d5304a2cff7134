#include "app/newsweb/LiveNewsScheme.h"

#include <QBuffer>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QPointer>
#include <QThread>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <cstdio>

#include "app/newsweb/LiveFetch.h"
#include "app/newsweb/LiveNewsAddress.h"

namespace launcher::newsweb {
namespace {

void Register(const char* name, int port, QWebEngineUrlScheme::Flags flags) {
    if (QWebEngineUrlScheme::schemeByName(name).name() == name) return;
    QWebEngineUrlScheme scheme(name);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::HostAndPort);
    scheme.setDefaultPort(port);
    // A script's requests to its own origin work as on the web.
    scheme.setFlags(flags | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
}

// Nothing the system or the environment says about proxies applies: a proxy
// would be one more host the page's requests reach.
std::unique_ptr<QNetworkAccessManager> DirectNetwork() {
    auto network = std::make_unique<QNetworkAccessManager>();
    network->setProxy(QNetworkProxy::NoProxy);
    network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    return network;
}

void Answer(QWebEngineUrlRequestJob* job, const LiveAnswer& answer) {
    if (answer.outcome != LiveAnswer::Outcome::kLoaded) {
        std::fprintf(stderr, "launcher: live news request %s: %s\n",
                     answer.outcome == LiveAnswer::Outcome::kRefused ? "refused" : "failed", qPrintable(answer.why));
        job->fail(answer.outcome == LiveAnswer::Outcome::kRefused ? QWebEngineUrlRequestJob::RequestDenied
                                                                  : QWebEngineUrlRequestJob::RequestFailed);
        return;
    }
    // The job owns the body and ends it with itself.
    auto* body = new QBuffer(job);
    body->setData(answer.body);
    body->open(QIODevice::ReadOnly);
    job->reply(answer.contentType, body);
}

}  // namespace

void RegisterLiveNewsSchemes() {
    Register(kLiveHttpsScheme, 443, QWebEngineUrlScheme::SecureScheme);
    Register(kLiveHttpScheme, 80, {});
}

LiveNewsScheme::LiveNewsScheme(QObject* parent) : QWebEngineUrlSchemeHandler(parent), network_(DirectNetwork()) {}

LiveNewsScheme::~LiveNewsScheme() = default;

void LiveNewsScheme::UsePage(const QUrl& page) { page_ = page; }

void LiveNewsScheme::requestStarted(QWebEngineUrlRequestJob* job) {
    // A page of news reads; it posts nothing anywhere.
    if (job->requestMethod() != "GET") {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    QPointer<QWebEngineUrlRequestJob> target(job);
    // The network lives on this object's thread, which is the window's.
    QMetaObject::invokeMethod(
        this,
        [this, target] {
            if (!target) return;  // given up meanwhile
            // A child of the job: when the engine gives the request up, the
            // fetch and its connection end with it.
            auto* fetch = new LiveFetch(
                network_.get(), page_, {},
                [target](const LiveAnswer& answer) {
                    if (target) Answer(target, answer);
                },
                target);
            fetch->Start(WebAddressOf(target->requestUrl()));
        },
        QThread::currentThread() == thread() ? Qt::DirectConnection : Qt::QueuedConnection);
}

}  // namespace launcher::newsweb
