/*
 * Creates the news browser once the engine is known to be able to start.
 */
#include "app/newsweb/NewsWebFactory.h"

#include "app/newsweb/EngineEnvironment.h"
#include "app/newsweb/LiveNewsScheme.h"
#include "app/newsweb/SignedNewsScheme.h"
#include "app/newsweb/WebNewsBrowser.h"

namespace launcher::newsweb {

std::unique_ptr<NewsBrowser> NewsWebFactory::Create(QWidget* parent, NewsBrowserEvents events, QString* whyNot) {
    if (std::optional<QString> reason = WhyEngineCannotStart()) {
        if (whyNot) *whyNot = *reason;
        return nullptr;
    }
    // The environment and both schemes must be in place before the browser is constructed, since
    // Qt WebEngine takes custom schemes only before it starts.
    PrepareEngineEnvironment();
    RegisterSignedNewsScheme();
    RegisterLiveNewsSchemes();
    return std::make_unique<WebNewsBrowser>(parent, std::move(events));
}

}  // namespace launcher::newsweb
