#include "app/window/news/BuiltInPages.h"

#include "app/window/news/NewsNavigation.h"
#include "core/locale/Localizer.h"

namespace launcher::news {
namespace {

// No scroll bars and no context menu: the page is part of the window, not a
// document the player handles. The one cell fills the page to centre the line.
constexpr char kTextPage[] =
    "<!DOCTYPE html><html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">"
    "<style>html,body{margin:0;padding:0;width:100%;height:100%;overflow:hidden;background:#000000;}"
    "table{width:100%;height:100%;border-collapse:collapse;}</style></head>"
    "<body bgcolor=\"#000000\" scroll=\"no\" oncontextmenu=\"return false\">"
    "<table width=\"100%\" height=\"100%\"><tr><td align=\"center\" valign=\"middle\">"
    "<font face=\"Arial, Helvetica, sans-serif\" color=\"%2\"><b "
    "style=\"font-family:Arial, Helvetica, sans-serif;color:%2\">%1</b></font>"
    "</td></tr></table></body></html>";

constexpr char kGrey[] = "#808080";
constexpr char kRed[] = "#ff0000";

const char* Colour(BuiltInPage page) { return page == BuiltInPage::kNotResponding ? kRed : kGrey; }

QUrl Address(BuiltInPage page) {
    switch (page) {
    case BuiltInPage::kSearching: return QUrl(QString(kBuiltInPrefix) + "launcher/searching");
    case BuiltInPage::kNotResponding: return QUrl(QString(kBuiltInPrefix) + "launcher/not-responding");
    case BuiltInPage::kEmpty: break;
    }
    return QUrl(QString(kBuiltInPrefix) + "launcher/empty");
}

QString LocalisedText(BuiltInPage page) {
    switch (page) {
    case BuiltInPage::kSearching: return QString::fromStdString(getL("SEARCH_NEWS_SERVER"));
    case BuiltInPage::kNotResponding: return QString::fromStdString(getL("NEWS_SERVER_NOT_RESPONDING"));
    case BuiltInPage::kEmpty: break;
    }
    return QString();
}

}  // namespace

QString FillPageTemplate(BuiltInPage page, const QString& text) {
    // One pass over the template: a "%2" inside the text stays as it is.
    return QString(kTextPage).arg(text.toHtmlEscaped(), Colour(page));
}

PageToShow MakeBuiltInPage(BuiltInPage page) { return {FillPageTemplate(page, LocalisedText(page)), Address(page)}; }

}  // namespace launcher::news
