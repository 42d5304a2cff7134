#include "core/locale/Localizer.h"
#include "core/settings/LauncherSettings.h"
#include "core/settings/LauncherSettingsManager.h"
#include "core/trace/CallTrace.h"

namespace launcher {
namespace {

const std::string* AttributeOf(const SettingItem& item, const std::string& name) {
    TRACE_FUNCTION();
    auto attribute = item.attributes.find(name);
    return attribute == item.attributes.end() ? nullptr : &attribute->second;
}

}  // namespace

std::string getServerName(const std::string& url) {
    TRACE_FUNCTION();
    for (const SettingItem& item : CLauncherSettingsManager::instance().getSettingList("UpdateUrls")) {
        if (item.value == url) {
            const std::string* name = AttributeOf(item, "name");
            return name ? *name : std::string();
        }
    }
    return {};
}

std::string selectNewsUrl() {
    TRACE_FUNCTION();
    const LauncherSettings values = SettingsSnapshot();
    const SettingList newsUrls = CLauncherSettingsManager::instance().getSettingList("NewsUrl");
    const std::string fallback = newsUrls.empty() ? values.newsUrl : newsUrls.front().value;

    const std::string serverName = getServerName(values.currentUpdateUrl);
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
