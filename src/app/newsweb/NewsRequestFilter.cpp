#include "app/newsweb/NewsRequestFilter.h"

#include <QMutexLocker>

#include "app/newsweb/LiveNewsAddress.h"
#include "app/newsweb/RequestRules.h"

namespace launcher::newsweb {
namespace {

RequestKind KindOf(QWebEngineUrlRequestInfo::ResourceType type) {
    using I = QWebEngineUrlRequestInfo;
    switch (type) {
    case I::ResourceTypeSubFrame: return RequestKind::kSubFrame;
    case I::ResourceTypeStylesheet:
    case I::ResourceTypeScript:
    case I::ResourceTypeImage:
    case I::ResourceTypeFontResource:
    case I::ResourceTypeSubResource:
    case I::ResourceTypeMedia:
    case I::ResourceTypeXhr: return RequestKind::kPart;
    default: return RequestKind::kNeverNeeded;
    }
}

}  // namespace

void NewsRequestFilter::UsePage(const QUrl& page) {
    QMutexLocker lock(&mutex_);
    page_ = page;
}

QUrl NewsRequestFilter::Page() const {
    QMutexLocker lock(&mutex_);
    return page_;
}

void NewsRequestFilter::interceptRequest(QWebEngineUrlRequestInfo& info) {
    const bool mainFrame = info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame;
    const RequestKind kind = KindOf(info.resourceType());
    // Nothing goes over the engine's own network stack, the page itself
    // included: it would follow a redirect anywhere before this sees it.
    // A part a live page names by the full web address of its own origin is
    // sent on, before anything connects, to that address's live counterpart,
    // which the launcher fetches as it does the page's relative addresses:
    // pages written for the web keep working, and no other origin gains.
    if (FetchedByEngine(info.requestUrl())) {
        const QUrl live = LiveAddress(info.requestUrl());
        if (!mainFrame && MayRequest(Page(), live, kind)) {
            info.redirect(live);
        } else {
            info.block(true);
        }
        return;
    }
    // The page itself, one of ours included, was asked of the view's rules
    // before the engine got here, redirects too.
    if (mainFrame) return;
    if (!MayRequest(Page(), info.requestUrl(), kind)) info.block(true);
}

}  // namespace launcher::newsweb
