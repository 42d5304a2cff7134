#pragma once
// The view's own pages: black, with at most one bold centred line. They stand
// in the view while the news page is looked for and when its server is silent.

#include <QString>
#include <QUrl>

namespace launcher::news {

enum class BuiltInPage {
    kEmpty,          // nothing but black
    kSearching,      // grey "SEARCH_NEWS_SERVER" while the news page is looked for
    kNotResponding,  // red "NEWS_SERVER_NOT_RESPONDING" after the news page failed
};

struct PageToShow {
    QString html;
    QUrl address;  // under our own prefix, so the navigation rules let it load
};

// The page in the current language.
PageToShow MakeBuiltInPage(BuiltInPage page);

// The page with `text`, HTML-escaped, in its "%1" slot.
QString FillPageTemplate(BuiltInPage page, const QString& text);

}  // namespace launcher::news
