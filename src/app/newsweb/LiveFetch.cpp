/*
 * Fetches one address on behalf of a page, within a size and a time limit, and hands the answer to
 * a callback. Start checks the address and starts the clock, Request sends it, and the reply's
 * signals drive the rest: headers and bytes are held against the size limit, and the end of a
 * reply either leads to another Request for a redirect or settles the outcome. Success and failure
 * both pass through Finish. One reply is in use at a time, and a null reply_ means there is none.
 */
#include "app/newsweb/LiveFetch.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <utility>

#include "app/newsweb/LiveFetchRules.h"

namespace launcher::newsweb {
namespace {

// 304 and other 3xx codes are not followed; OnFinished reports them as failures.
bool IsRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

QNetworkRequest PlainRequest(const QUrl& url) {
    QNetworkRequest request(url);
    // Each redirect is judged by the rules before it is followed, and the
    // page's requests carry nothing of the launcher's: no cookies kept or
    // sent, no cache, no credentials.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    return request;
}

}  // namespace

LiveFetch::LiveFetch(QNetworkAccessManager* network, QUrl page, LiveFetchLimits limits, Done done, QObject* parent)
    : QObject(parent), network_(network), page_(std::move(page)), limits_(limits), done_(std::move(done)) {
    deadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this, [this] {
        Fail(LiveAnswer::Outcome::kFailed,
             QStringLiteral("%1 took longer than %2 s").arg(current_.toString()).arg(limits_.time.count() / 1000.0));
    });
}

// A fetch destroyed midway is aborted without calling the callback.
LiveFetch::~LiveFetch() { DropReply(); }

void LiveFetch::Start(const QUrl& url) {
    current_ = url;
    if (!MayFetchLive(page_, url)) {
        // The callback runs inside Start here, before the caller gets control back.
        Fail(LiveAnswer::Outcome::kRefused,
             QStringLiteral("%1 is outside the page's origin (%2)").arg(url.toString(), page_.toString()));
        return;
    }
    // Started once for the whole chain and not again in Request: with a limit of 10 s, a first hop
    // of 6 s leaves 4 s for the rest.
    deadline_.start(limits_.time);
    Request(url);
}

void LiveFetch::Request(const QUrl& url) {
    current_ = url;
    // A redirect may carry a body of its own, which must not end up in front of the next answer's.
    body_.clear();
    reply_ = network_->get(PlainRequest(url));
    connect(reply_, &QNetworkReply::metaDataChanged, this, [this] { OnHeaders(); });
    connect(reply_, &QIODevice::readyRead, this, [this] { OnBytes(); });
    connect(reply_, &QNetworkReply::finished, this, [this] { OnFinished(); });
}

void LiveFetch::OnHeaders() {
    // A body announced too large is refused before any of it comes.
    bool known = false;
    // Without a usable length, known stays false and the count in OnBytes is what enforces the
    // limit.
    const qint64 announced = reply_->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    if (known && announced > limits_.maxBytes) {
        Fail(LiveAnswer::Outcome::kFailed, QStringLiteral("%1 announces %2 bytes, more than the %3 allowed")
                                               .arg(current_.toString())
                                               .arg(announced)
                                               .arg(limits_.maxBytes));
    }
}

void LiveFetch::OnBytes() {
    body_ += reply_->readAll();
    // The limit itself is allowed: with 1000 bytes, a body of 1000 passes and one of 1001 fails.
    if (body_.size() > limits_.maxBytes) {
        Fail(LiveAnswer::Outcome::kFailed,
             QStringLiteral("%1 is larger than the %2 bytes allowed").arg(current_.toString()).arg(limits_.maxBytes));
    }
}

void LiveFetch::OnFinished() {
    const int status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The attribute is missing when no HTTP answer came, as after a failed connection, and toInt()
    // makes that 0.
    if (status == 0) {
        Fail(LiveAnswer::Outcome::kFailed, QStringLiteral("%1: %2").arg(current_.toString(), reply_->errorString()));
        return;
    }
    if (IsRedirect(status)) {
        const RedirectDecision decision = DecideRedirect(page_, current_, reply_->rawHeader("Location"), redirects_);
        if (!decision.refusal.isEmpty()) {
            Fail(LiveAnswer::Outcome::kRefused, decision.refusal);
            return;
        }
        ++redirects_;
        // The old reply is let go before Request overwrites reply_, or its signals would still
        // reach this object.
        DropReply();
        Request(decision.next);
        return;
    }
    // The error is checked besides the status, because a transfer that breaks off after a 200
    // would otherwise pass as a complete page.
    if (status < 200 || status > 299 || reply_->error() != QNetworkReply::NoError) {
        Fail(LiveAnswer::Outcome::kFailed, QStringLiteral("%1 answered %2").arg(current_.toString()).arg(status));
        return;
    }
    OnBytes();            // what came with the end
    if (!reply_) return;  // too large after all
    QByteArray contentType = reply_->rawHeader("Content-Type");
    if (contentType.isEmpty()) contentType = "application/octet-stream";
    Finish({LiveAnswer::Outcome::kLoaded, std::move(body_), std::move(contentType), {}});
}

void LiveFetch::Fail(LiveAnswer::Outcome outcome, const QString& why) { Finish({outcome, {}, {}, why}); }

void LiveFetch::Finish(LiveAnswer answer) {
    deadline_.stop();
    DropReply();
    if (!done_) return;  // answered already
    // The callback is taken out before it runs, so a Finish reached from inside it finds done_
    // empty and does not answer twice.
    const Done done = std::exchange(done_, nullptr);
    done(answer);
}

void LiveFetch::DropReply() {
    if (!reply_) return;
    QNetworkReply* reply = reply_;
    reply_ = nullptr;
    // Its own signals may be on the stack: it goes once they have returned,
    // and says nothing more to this object.
    reply->disconnect(this);
    // abort() emits finished(), which would run OnFinished on a null reply_ if the connections
    // were still in place.
    reply->abort();
    reply->deleteLater();
}

}  // namespace launcher::newsweb
