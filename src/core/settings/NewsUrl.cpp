/*
 * Picks the news page that fits the update server in use and the interface language. The server's
 * name links two lists: the current URL is looked up among the update servers, and the name found
 * there is matched against the news items. The functions work on a settings snapshot and store
 * nothing; load_settings keeps the chosen URL itself, after it has stored the merged lists.
 */
#include "core/locale/Localizer.h"
#include "core/settings/LauncherSettings.h"
#include "core/trace/CallTrace.h"

namespace launcher {
namespace {

// The pointer leads into `item` and is valid only as long as the item lives.
const std::string* AttributeOf(const SettingItem& item, const std::string& name) {
    TRACE_FUNCTION();
    auto attribute = item.attributes.find(name);
    return attribute == item.attributes.end() ? nullptr : &attribute->second;
}

std::string ServerName(const SettingList& updateUrls, const std::string& url) {
    TRACE_FUNCTION();
    for (const SettingItem& item : updateUrls) {
        // The first item with exactly this URL decides; one without a name gives the same empty
        // result as an unlisted URL.
        if (item.value == url) {
            const std::string* name = AttributeOf(item, "name");
            return name ? *name : std::string();
        }
    }
    return {};
}

}  // namespace

std::string getServerName(const std::string& url) {
    TRACE_FUNCTION();
    return ServerName(SettingsSnapshot().updateUrls, url);
}

std::string selectNewsUrl() {
    TRACE_FUNCTION();
    const LauncherSettings values = SettingsSnapshot();
    const SettingList& newsUrls = values.newsUrls;
    const std::string fallback = newsUrls.empty() ? values.newsUrl : newsUrls.front().value;

    const std::string serverName = ServerName(values.updateUrls, values.currentUpdateUrl);
    if (serverName.empty()) {
        return fallback;
    }
    CLocalizer& localizer = CLocalizer::instance();
    const std::string wanted = localizer.getAttribute(localizer.getCurrentLanguage(), "url_lang");
    for (const SettingItem& item : newsUrls) {
        const std::string* name = AttributeOf(item, "name");
        const std::string* language = AttributeOf(item, "url_lang");
        // An item without "url_lang" is never chosen by name.
        if (name && *name == serverName && language && *language == wanted) {
            return item.value;
        }
    }
    return fallback;
}

}  // namespace launcher
