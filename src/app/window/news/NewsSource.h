#pragma once
// Where the news page comes from, and what it may do there. By default the
// studio's signed pages: the news URL of the settings names a file under the
// update server, which the view shows under its own scheme, each file
// checked against the server's signed release. A studio that wants a live
// page names it in its signed settings instead ("NewsLive"): then only an
// https page (plain http to 127.0.0.1 alone, for tests and the demo), and
// scripts only when the settings switch them on ("NewsJavaScript").

#include <QString>
#include <QUrl>

namespace launcher::news {

// The host of every signed news address: "<scheme>://release/<path>".
inline constexpr char kSignedNewsHost[] = "release";

struct NewsSettings {
    QString updateServer;  // the base URL the signed news is published under, ending in "/"
    bool live = false;
    bool javaScript = false;
};

struct NewsPlan {
    // What the browser loads: the signed address or the live page; empty
    // when nothing may load, and `refusal` says why.
    QUrl address;
    bool signedFiles = false;
    bool javaScript = false;
    QString refusal;
};

NewsPlan PlanNews(const QString& newsUrl, const NewsSettings& settings);

// The signed address of the file at `path` (relative to the update server).
QUrl SignedNewsAddress(const QString& path);

}  // namespace launcher::news
