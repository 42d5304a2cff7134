/*
 * Builds the launcher's settings XML in memory as a property tree and returns it as text.
 * SettingsFileText joins the sections made by the helpers: general settings, torrent settings,
 * news addresses and the texts of both languages. The general settings follow the launcher's own
 * key table, with values that PublishedValues copies from the publication. The files for the two
 * languages differ only in which language element comes first.
 */
#include "SettingsFile.h"

#include <sstream>
#include <variant>

#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>

#include "LocaleTexts.h"
#include "NewsPages.h"
#include "core/settings/SettingKeys.h"
#include "core/trace/CallTrace.h"

namespace launcher::publish {
namespace pt = boost::property_tree;

namespace {

// The launcher's folders on this platform, relative to its program folder.
// Resource packs unpack their "packs/res/..." entries next to the packs.
constexpr const char* kPackFolder = "packs/";
constexpr const char* kGameFolder = "game/";
constexpr const char* kTempFolder = "temp/";
// The element name of a list's items ("GamePacksNames" holds "PackName"s).
constexpr const char* kListItemName = "PackName";

// Uppercase digits without a prefix: 255 becomes FF. A negative value is written as its 32-bit
// pattern, so -1 becomes FFFFFFFF.
std::string Hex(std::int32_t value) {
    TRACE_FUNCTION();
    std::ostringstream text;
    text << std::uppercase << std::hex << value;
    return text.str();
}

// Children under <xmlattr> are written as XML attributes. The dot separates path steps in a
// property tree, so an attribute name must not contain one.
pt::ptree Item(const std::string& text, std::initializer_list<std::pair<const char*, std::string>> attributes) {
    TRACE_FUNCTION();
    pt::ptree item(text);
    for (const auto& [name, value] : attributes) item.put(std::string("<xmlattr>.") + name, value);
    return item;
}

// A field not assigned here goes out with the default of LauncherSettings, so a new publication
// value has to be copied here before the key table can pick it up.
launcher::LauncherSettings PublishedValues(const SettingsFileValues& values) {
    TRACE_FUNCTION();
    launcher::LauncherSettings published;
    published.PackFolder = kPackFolder;
    published.GameFolder = kGameFolder;
    published.TempFolder = kTempFolder;
    published.PackAdlerVoidSize = values.adlerVoid;
    published.PackAdlerFillSize = values.adlerFill;
    published.UpdaterFilename = values.updaterFilename;
    published.LauncherFilename = values.launcherFilename;
    published.GameFilename = values.gameFilename;
    published.ResourcesPack = values.resourcesPack;
    published.GamePacksNames = values.packNames;
    return published;
}

// Never empty, as the server's own address stands in for a missing list; NewsUrls relies on that
// when it takes the first element.
std::vector<std::string> UpdateUrls(const SettingsFileValues& values) {
    return values.updateUrls.empty() ? std::vector<std::string>{values.serverUrl} : values.updateUrls;
}

pt::ptree LauncherSettings(const SettingsFileValues& values) {
    TRACE_FUNCTION();
    pt::ptree settings;
    // Repeated elements need add_child, which appends; put would overwrite the earlier "Url".
    pt::ptree urls;
    // The first server is the one the launcher uses; the seed placeholder is
    // what the torrents' web seeds carry.
    for (const std::string& url : UpdateUrls(values)) urls.add_child("Url", Item(url, {{"name", values.serverName}}));
    // Added last, so that the placeholder never takes the first place, which belongs to the real
    // server.
    urls.add_child("Url", Item(kSeedPlaceholder, {{"name", "SeedServer"}}));
    settings.add_child("UpdateUrls", urls);

    // Every key the launcher reads, from its own table, with the launcher's
    // built-in values where this publication has nothing to say.
    const launcher::LauncherSettings published = PublishedValues(values);
    for (const SettingKey& key : ServerSettingKeys()) {
        const std::string name(key.name);
        // The table holds pointers to members: *text is such a pointer, and .* applies it to
        // published. The type found also decides the form written: plain text, hexadecimal number
        // or list.
        if (const auto* text = std::get_if<TextSetting>(&key.member)) {
            settings.put(name, published.**text);
        } else if (const auto* number = std::get_if<NumberSetting>(&key.member)) {
            settings.put(name, Hex(published.**number));
        } else if (const auto* list = std::get_if<ListSetting>(&key.member)) {
            pt::ptree items;
            // Two packs give two PackName elements; with no packs the list element is still
            // written, but empty.
            for (const std::string& item : published.**list) items.add_child(kListItemName, pt::ptree(item));
            settings.add_child(name, items);
        }
    }
    // What the news view reads (the published pages, unless a live one).
    settings.put("NewsLive", values.liveNewsUrl.empty() ? "0" : "1");
    settings.put("NewsJavaScript", values.newsJavaScript ? "1" : "0");
    return settings;
}

// By default everything stays on the loopback interface and nothing announces
// itself on the network (tests, demos); a public swarm keeps libtorrent's
// defaults and lets players map their port.
pt::ptree TorrentSettings(bool publicSwarm) {
    TRACE_FUNCTION();
    pt::ptree settings;
    const std::pair<const char*, const char*> common[] = {
        {"UploadSpeed", "0"}, {"IncommingConnections", "0"}, {"UserAgent", "Varnel"}};
    // These apply to both kinds of swarm, so they are set before the public case returns.
    for (const auto& [key, value] : common) settings.put(key, value);
    if (publicSwarm) {
        settings.put("UPnP", "1");
        return settings;
    }
    // Port 0 lets the system pick a free port, so several clients can run on one machine without a
    // clash.
    const std::pair<const char*, const char*> loopback[] = {
        {"ListenInterfaces", "127.0.0.1:0"},
        {"EnableDHT", "0"},
        {"EnableLSD", "0"},
        {"EnableNATPMP", "0"},
        {"UPnP", "0"},
    };
    for (const auto& [key, value] : loopback) settings.put(key, value);
    return settings;
}

pt::ptree NewsUrls(const SettingsFileValues& values) {
    TRACE_FUNCTION();
    pt::ptree news;
    for (const std::string& code : PublishedLanguageCodes()) {
        // Nothing is put between the two parts, so the slash has to come from one of them.
        std::string url = UpdateUrls(values).front() + NewsPagePath(code);
        if (!values.liveNewsUrl.empty()) {
            url = values.liveNewsUrl;
            // Replaces each of the placeholders, six characters long: "news/{lang}/{lang}.html"
            // becomes "news/en/en.html". An address without one serves both languages unchanged.
            // The search resumes at the inserted code, which ends because no code contains the
            // placeholder.
            for (std::size_t at = url.find("{lang}"); at != std::string::npos; at = url.find("{lang}", at))
                url.replace(at, 6, code);
        }
        news.add_child("Url", Item(url, {{"name", values.serverName}, {"url_lang", code}}));
    }
    return news;
}

pt::ptree Language(const PublishedLanguage& language) {
    TRACE_FUNCTION();
    pt::ptree element;
    element.put("<xmlattr>.name", language.name);
    element.put("<xmlattr>.url_lang", language.urlLang);
    element.put("<xmlattr>.own_name", language.ownName);
    // Both languages walk the same table, so they carry the same keys in the same order.
    for (const LocaleText& text : PublishedTexts()) {
        element.add_child("S",
                          Item("", {{"key", text.key}, {"value", language.russian ? text.russian : text.english}}));
    }
    return element;
}

}  // namespace

// The list is static, so the reference stays valid. A code added here gets a news address at once,
// but its texts need a PublishedLanguage in SettingsFileText as well.
const std::vector<std::string>& PublishedLanguageCodes() {
    TRACE_FUNCTION();
    static const std::vector<std::string> codes = {"en", "ru"};
    return codes;
}

std::string SettingsFileText(const SettingsFileValues& values, const std::string& languageCode) {
    TRACE_FUNCTION();
    const PublishedLanguage english{"English", "en", "English", false};
    const PublishedLanguage russian{"Russian", "ru", "Русский", true};

    pt::ptree root;
    root.add_child("LauncherSettings", LauncherSettings(values));
    root.add_child("LauncherTorrentSettings", TorrentSettings(values.publicSwarm));
    root.add_child("NewsUrl", NewsUrls(values));
    // Any code other than "ru" puts English first.
    bool russianFirst = languageCode == "ru";
    root.add_child("LauncherLanguage", Language(russianFirst ? russian : english));
    root.add_child("LauncherLanguage", Language(russianFirst ? english : russian));

    pt::ptree tree;
    tree.add_child("VarnelOnline", root);
    std::ostringstream text;
    // Indents by two spaces. The encoding is only declared in the XML header, not converted to, so
    // the strings put into the tree must already be UTF-8.
    pt::write_xml(text, tree, pt::xml_writer_make_settings<std::string>(' ', 2, "utf-8"));
    return text.str();
}

}  // namespace launcher::publish
