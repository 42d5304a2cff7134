#include "app/newsweb/NewsWebPage.h"

#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineQuotaRequest>
#include <QWebEngineRegisterProtocolHandlerRequest>
#include <QWebEngineSettings>

#include "app/newsweb/LiveNewsAddress.h"
#include "app/newsweb/RequestRules.h"

namespace launcher::newsweb {
namespace {

void SwitchOffBrowserFeatures(QWebEngineSettings* settings) {
    using S = QWebEngineSettings;
    // The view draws its own page for a failed load: no engine error page.
    // Scripts stay off until the view's rules switch them on.
    for (S::WebAttribute off :
         {S::LocalContentCanAccessFileUrls, S::LocalContentCanAccessRemoteUrls, S::PluginsEnabled,
          S::JavascriptCanAccessClipboard, S::JavascriptCanPaste, S::JavascriptCanOpenWindows, S::PdfViewerEnabled,
          S::FullScreenSupportEnabled, S::ScreenCaptureEnabled, S::ErrorPageEnabled,
          S::AllowWindowActivationFromJavaScript, S::HyperlinkAuditingEnabled, S::DnsPrefetchEnabled,
          S::JavascriptEnabled, S::AllowGeolocationOnInsecureOrigins, S::AllowRunningInsecureContent,
          S::NavigateOnDropEnabled}) {
        settings->setAttribute(off, false);
    }
    // No sound or film starts by itself, and no script learns the machine's
    // addresses on the local network.
    for (S::WebAttribute on : {S::PlaybackRequiresUserGesture, S::WebRTCPublicInterfacesOnly}) {
        settings->setAttribute(on, true);
    }
    settings->setUnknownUrlSchemePolicy(S::DisallowUnknownUrlSchemes);
}

}  // namespace

NewsWebPage::NewsWebPage(QWebEngineProfile* profile, NewsBrowserEvents events, std::function<void(const QUrl&)> showWeb)
    : QWebEnginePage(profile), events_(std::move(events)), showWeb_(std::move(showWeb)) {
    Secure();
    connect(this, &QWebEnginePage::loadingChanged, this,
            [this](const QWebEngineLoadingInfo& loading) { OnLoadingChanged(loading); });
    connect(this, &QWebEnginePage::newWindowRequested, this,
            [this](QWebEngineNewWindowRequest& request) { OnNewWindowRequested(request); });
}

void NewsWebPage::Secure() {
    SwitchOffBrowserFeatures(settings());
    connect(this, &QWebEnginePage::featurePermissionRequested, this, [this](const QUrl& origin, Feature feature) {
        setFeaturePermission(origin, feature, PermissionDeniedByUser);
    });
    connect(this, &QWebEnginePage::fullScreenRequested, this,
            [](QWebEngineFullScreenRequest request) { request.reject(); });
    connect(this, &QWebEnginePage::quotaRequested, this, [](QWebEngineQuotaRequest request) { request.reject(); });
    connect(this, &QWebEnginePage::registerProtocolHandlerRequested, this,
            [](QWebEngineRegisterProtocolHandlerRequest request) { request.reject(); });
    connect(this, &QWebEnginePage::fileSystemAccessRequested, this,
            [](QWebEngineFileSystemAccessRequest request) { request.reject(); });
}

void NewsWebPage::ExpectBuiltInPage(const QUrl& address) {
    builtInAddress_ = address;
    builtInPending_ = true;
}

void NewsWebPage::UsePageAddress(const QUrl& page) { page_ = page; }

void NewsWebPage::ExpectAllowed(const QUrl& live) { allowed_ = live; }

void NewsWebPage::UseJavaScript(bool on) { settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, on); }

QStringList NewsWebPage::chooseFiles(FileSelectionMode, const QStringList&, const QStringList&) { return {}; }

void NewsWebPage::triggerAction(WebAction action, bool checked) {
    // Reading and copying the text stays possible; reloading, history,
    // saving, printing, other windows and the inspector do not.
    switch (action) {
    case Copy:
    case SelectAll:
    case Unselect:
    case Stop: QWebEnginePage::triggerAction(action, checked); break;
    default: break;
    }
}

bool NewsWebPage::TakeBuiltInPage(const QUrl& url) {
    // Asked for as inline content.
    if (!builtInPending_ || url.scheme() != QLatin1String("data")) return false;
    builtInPending_ = false;
    return true;
}

bool NewsWebPage::EndsBuiltInPage(const QUrl& url) const {
    // Finished under its base address (or as the inline content it was
    // asked for: nothing else inline gets this far).
    return builtInAddress_ && (url.scheme() == QLatin1String("data") || url == *builtInAddress_);
}

bool NewsWebPage::TakeAllowed(const QUrl& url) {
    // Spent by the next navigation, whichever it is.
    const bool allowed = allowed_ && *allowed_ == url;
    allowed_.reset();
    return allowed;
}

bool NewsWebPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
    if (!isMainFrame) return MayRequest(page_, url, RequestKind::kSubFrame);
    const bool builtIn = TakeBuiltInPage(url);
    const bool allowedBefore = TakeAllowed(url);
    const QUrl asked = builtIn ? *builtInAddress_ : WebAddressOf(url);
    const bool allowed = allowedBefore || !events_.allowNavigation || events_.allowNavigation(asked);
    if (IsWebAddress(url)) {
        // A link or a script of the page named a web address: never fetched
        // by the engine, but shown, as the view's own navigations are, under
        // its live address. Not from inside the engine's question.
        if (allowed && !LiveAddress(url).isEmpty()) {
            QMetaObject::invokeMethod(
                this,
                [this, url] {
                    if (showWeb_) showWeb_(url);
                },
                Qt::QueuedConnection);
        }
        return false;
    }
    // A redirect keeps the address the navigation was asked under.
    if (allowed && !builtIn && type != NavigationTypeRedirect) navigating_ = asked;
    return allowed;
}

void NewsWebPage::OnLoadingChanged(const QWebEngineLoadingInfo& loading) {
    const auto status = loading.status();
    if (status == QWebEngineLoadingInfo::LoadStartedStatus) return;
    // Nothing is kept to go back to.
    history()->clear();
    // Stopped: refused by the view, or given up for a newer load; neither is
    // an end of the page to report.
    if (status == QWebEngineLoadingInfo::LoadStoppedStatus) return;
    // An HTTP error status (a 404 page, say) fails too: it is no news page.
    const bool failed = status == QWebEngineLoadingInfo::LoadFailedStatus;
    // After the engine's own turn: the view answers a failure with a page
    // of its own, which is no load to start from inside the engine's signal.
    QMetaObject::invokeMethod(
        this,
        [this, failed, url = EndsBuiltInPage(loading.url()) ? *builtInAddress_ : navigating_] {
            const auto& report = failed ? events_.navigationFailed : events_.navigationCompleted;
            if (report) report(url);
        },
        Qt::QueuedConnection);
}

void NewsWebPage::OnNewWindowRequested(QWebEngineNewWindowRequest& request) {
    // Never opened here: the view decides what, if anything, happens with it.
    if (events_.newWindowRequested) events_.newWindowRequested(WebAddressOf(request.requestedUrl()));
}

QWebEnginePage* NewsWebPage::createWindow(WebWindowType) { return nullptr; }

}  // namespace launcher::newsweb
