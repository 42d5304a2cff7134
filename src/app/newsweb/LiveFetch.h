#pragma once
// One request of a live news page, fetched by the launcher: from the page's
// own origin only, following a redirect only within that origin (judged
// before it is followed), with its size and its time bounded. The page is
// hostile input: whatever cannot be checked or does not fit is refused
// whole, never passed on in part.

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <functional>

class QNetworkAccessManager;
class QNetworkReply;

namespace launcher::newsweb {

struct LiveFetchLimits {
    qint64 maxBytes = 32 * 1024 * 1024;
    // From the first request to the last byte, redirects included.
    std::chrono::milliseconds time{30000};
};

struct LiveAnswer {
    enum class Outcome {
        kLoaded,
        // Outside the page's origin, or a method other than GET: asked for
        // by the page, never by the launcher.
        kRefused,
        // The server failed, answered an error, took too long or sent too much.
        kFailed,
    };
    Outcome outcome = Outcome::kFailed;
    QByteArray body;
    QByteArray contentType;
    QString why;  // for the refusals and failures
};

class LiveFetch : public QObject {
public:
    using Done = std::function<void(const LiveAnswer& answer)>;

    // `network` must outlive the fetch; `done` is called once, on this
    // object's thread, unless the fetch is destroyed first (which stops it).
    LiveFetch(QNetworkAccessManager* network, QUrl page, LiveFetchLimits limits, Done done, QObject* parent = nullptr);
    ~LiveFetch() override;
    LiveFetch(const LiveFetch&) = delete;
    LiveFetch& operator=(const LiveFetch&) = delete;

    // Fetches the web address `url` for the page given at construction.
    void Start(const QUrl& url);

private:
    void Request(const QUrl& url);
    void OnHeaders();
    void OnBytes();
    void OnFinished();
    void Finish(LiveAnswer answer);
    void Fail(LiveAnswer::Outcome outcome, const QString& why);
    void DropReply();

    QNetworkAccessManager* network_;
    QUrl page_;
    LiveFetchLimits limits_;
    Done done_;
    QTimer deadline_;
    QPointer<QNetworkReply> reply_;
    QUrl current_;
    int redirects_ = 0;
    QByteArray body_;
};

}  // namespace launcher::newsweb
