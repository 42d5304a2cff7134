/*
 * Builds a function that answers a path with a file's bytes and MIME type, or with the reason it
 * was refused. Calls to it share one SignedNews object, which fetches its parts through
 * DownloadNewsPart. HTTP failures reach SignedNews as an empty result, while exceptions leaving
 * Fetch become the reason. A shared flag, set when the application is about to quit, tells running
 * requests to stop.
 */
#include "app/window/news/SignedNewsFiles.h"

#include <QCoreApplication>
#include <atomic>
#include <memory>

#include "core/net/Http.h"
#include "core/release/SignedNews.h"
#include "core/settings/LauncherSettings.h"
#include "core/trace/CallTrace.h"

namespace launcher {
namespace {

// The update's cancel flag is no business of the news: its requests end
// with the application instead, whose end waits for the threads that run
// them.
HttpTimeouts NewsTimeouts(std::shared_ptr<const std::atomic<bool>> ending) {
    HttpTimeouts timeouts;
    timeouts.connect = std::chrono::seconds(5);
    timeouts.document = std::chrono::seconds(15);
    // The lambda shares ownership of the flag, so copies of the timeouts can go on reading it.
    timeouts.stopWhen = [ending = std::move(ending)] { return ending->load(); };
    return timeouts;
}

std::optional<std::string> DownloadNewsPart(const std::string& url, std::size_t maxBytes, const HttpTimeouts& timeouts) {
    TRACE_FUNCTION();
    try {
        std::optional<ShortAnswer> answer = FetchShortAnswer(url, maxBytes, timeouts);
        // Only status 200 counts: the body of a 404 answer is an error page, not the file asked
        // for.
        if (!answer || answer->status != 200) return std::nullopt;
        return std::move(answer->body);
    } catch (const HttpError&) {
        // Only HttpError becomes an empty result; other exceptions pass out to SignedNews.
        return std::nullopt;
    }
}

}  // namespace

std::function<NewsFile(const QString& path)> SignedNewsFiles(const QString& serverUrl,
                                                             const ReleaseIdentity& identity) {
    // Atomic because the quit signal sets it while requests on other threads read it.
    auto ending = std::make_shared<std::atomic<bool>>(false);
    // With no application object there is no quit signal, and the flag stays false.
    if (QCoreApplication* application = QCoreApplication::instance()) {
        QObject::connect(application, &QCoreApplication::aboutToQuit, [ending] { *ending = true; });
    }
    const HttpTimeouts timeouts = NewsTimeouts(ending);
    ReleaseTrust trust;
    trust.publicKeyBase64 = identity.publicKeys;
    // The folder is read once, here; a later change in the settings does not reach a function
    // already built.
    trust.sequenceFile = SettingsSnapshot().programFolder / kReleaseSequenceFileName;
    trust.gameDataServer = false;
    trust.formatMajor = identity.formatMajor;
    // A std::function must be copyable, so the object is held by shared_ptr and all copies use the
    // same one.
    auto news = std::make_shared<SignedNews>(
        serverUrl.toStdString(), std::move(trust),
        [timeouts](const std::string& url, std::size_t maxBytes) { return DownloadNewsPart(url, maxBytes, timeouts); });
    return [news](const QString& path) {
        TRACE_FUNCTION();
        try {
            SignedNewsFile file = news->Fetch(path.toStdString());
            return NewsFile{QByteArray::fromStdString(file.bytes), QByteArray::fromStdString(file.mimeType), {}};
        } catch (const std::exception& refused) {
            // The third field holds the reason and is empty on success, so callers test it instead
            // of catching.
            return NewsFile{{}, {}, QString::fromStdString(refused.what())};
        }
    };
}

}  // namespace launcher
