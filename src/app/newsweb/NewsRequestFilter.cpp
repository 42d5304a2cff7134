#include "app/newsweb/NewsRequestFilter.h"

#include <QMutexLocker>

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
    // Nothing goes over the engine's own network stack, the page itself
    // included: it would follow a redirect anywhere before this sees it.
    if (FetchedByEngine(info.requestUrl())) {
        info.block(true);
        return;
    }
    // The page itself, one of ours included, was asked of the view's rules
    // before the engine got here, redirects too.
    if (info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame) return;
    if (!MayRequest(Page(), info.requestUrl(), KindOf(info.resourceType()))) info.block(true);
}

}  // namespace launcher::newsweb
