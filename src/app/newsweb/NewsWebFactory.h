#pragma once
// The module's entry: the window finds this factory through the plugin
// loader and asks it for a browser.

#include <QObject>

#include "app/window/news/NewsBrowser.h"

namespace launcher::newsweb {

class NewsWebFactory : public QObject, public NewsBrowserFactory {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID LAUNCHER_NEWS_BROWSER_FACTORY_IID)
    Q_INTERFACES(launcher::NewsBrowserFactory)

public:
    std::unique_ptr<NewsBrowser> Create(QWidget* parent, NewsBrowserEvents events, QString* whyNot) override;
};

}  // namespace launcher::newsweb
