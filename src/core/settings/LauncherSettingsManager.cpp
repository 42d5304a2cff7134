#include "core/settings/LauncherSettingsManager.h"

#include <mutex>
#include <sstream>

#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>

#include "core/trace/CallTrace.h"
#include "core/trace/Log.h"
#include "core/xml/XmlFile.h"

namespace launcher {
namespace pt = boost::property_tree;

namespace {

using Tree = pt::ptree;
using SimpleSettings = std::map<std::string, std::string>;
using ListSettings = std::map<std::string, SettingList>;

const char* const kAttributesChild = "<xmlattr>";

// Values are read the way a standard input stream reads them: leading white
// space skipped, the first thing that parses taken.
template <typename T>
T ReadFromStream(const std::string& text) {
    TRACE_FUNCTION();
    T value{};
    std::istringstream stream(text);
    stream >> value;
    return value;
}

std::int32_t ReadHexadecimal(const std::string& text) {
    TRACE_FUNCTION();
    std::int32_t value = 0;
    std::istringstream stream(text);
    stream >> std::hex >> value;
    return value;
}

template <typename T>
T FromText(const std::string& text);

template <>
std::string FromText<std::string>(const std::string& text) {
    TRACE_FUNCTION();
    return ReadFromStream<std::string>(text);
}

template <>
std::int32_t FromText<std::int32_t>(const std::string& text) {
    TRACE_FUNCTION();
    return ReadFromStream<std::int32_t>(text);
}

// A stream stores true for any number but 0 and 1 and flags the read as failed;
// only "1" counts.
template <>
bool FromText<bool>(const std::string& text) {
    TRACE_FUNCTION();
    bool value = false;
    std::istringstream stream(text);
    return (stream >> value) && value;
}

// "<xmlattr>" and "<xmlcomment>" stand for attributes and comments, not elements.
bool IsPseudoChild(const std::string& name) {
    TRACE_FUNCTION();
    return !name.empty() && name.front() == '<';
}

// The reader takes a file without any element (empty, or only a comment) for
// an empty document; it is no XML document and no settings file.
bool HasElement(const boost::property_tree::ptree& tree) {
    TRACE_FUNCTION();
    for (const auto& child : tree) {
        if (!IsPseudoChild(child.first)) {
            return true;
        }
    }
    return false;
}

// The reader keeps the line breaks between child elements as the parent's
// text; an element made only of other elements (a list) is still no setting.
bool OnlyHoldsElements(const boost::property_tree::ptree& element) {
    TRACE_FUNCTION();
    return HasElement(element) && element.data().find_first_not_of(" \t\r\n") == std::string::npos;
}

// The last "."-separated component of a path names the list.
std::string LastComponent(const std::string& path) {
    TRACE_FUNCTION();
    std::size_t dot = path.rfind('.');
    return dot == std::string::npos ? path : path.substr(dot + 1);
}

void ReadSection(const Tree& tree, const std::string& path, SimpleSettings& settings) {
    TRACE_FUNCTION();
    const Tree emptyTree;
    const Tree& section = tree.get_child(path, emptyTree);
    for (const auto& [name, child] : section) {
        // The section's own attributes have no text and are no setting either.
        if (!child.data().empty() && !OnlyHoldsElements(child)) {
            settings[name] = child.data();
        }
    }
}

void GetAllAttributes(const Tree& element, std::map<std::string, std::string>& attributes) {
    TRACE_FUNCTION();
    auto xmlAttributes = element.get_child_optional(kAttributesChild);
    if (!xmlAttributes) {
        return;
    }
    for (const auto& [name, value] : *xmlAttributes) {
        attributes.emplace(name, value.data());
    }
}

void ReadList(const Tree& tree, const std::string& path, const std::string& itemName, ListSettings& lists) {
    TRACE_FUNCTION();
    const std::string listKey = LastComponent(path);
    const Tree emptyTree;
    const Tree& list = tree.get_child(path, emptyTree);
    for (const auto& [name, child] : list) {
        if ((!itemName.empty() && name != itemName) || child.data().empty()) {
            continue;
        }
        SettingItem item{child.data(), {}};
        GetAllAttributes(child, item.attributes);
        lists[listKey].push_back(std::move(item));
    }
}

// Settings files come over plain http: the size and nesting are checked
// before the recursive parser sees the text. Nothing of a refused or
// malformed file is stored.
std::optional<Tree> ParseSettingsFile(const std::filesystem::path& path) {
    TRACE_FUNCTION();
    LimitedXmlText file = ReadLimitedXmlFile(path);
    if (!file.text) {
        if (!file.absent) {
            LogLine(path.filename().string() + " is not read: " + file.problem);
        }
        return std::nullopt;
    }
    try {
        std::istringstream stream(*file.text);
        Tree tree;
        pt::read_xml(stream, tree);
        if (HasElement(tree)) {
            return tree;
        }
    } catch (const std::exception&) {
        // Not XML: nothing of the file is stored, as for a missing one.
    }
    return std::nullopt;
}

}  // namespace

void CLauncherSettingsManager::ReportMissing(const std::string& key) const {
    TRACE_FUNCTION();
    ErrorFunction errorFunction;
    {
        std::shared_lock lock(mutex_);
        errorFunction = errorFunction_;
    }
    // Called without the lock: the function may read the store itself.
    if (errorFunction) {
        errorFunction(key);
    }
}

std::optional<std::string> CLauncherSettingsManager::FindSetting(const std::string& key) const {
    TRACE_FUNCTION();
    {
        std::shared_lock lock(mutex_);
        auto entry = settings_.find(key);
        if (entry != settings_.end()) {
            return entry->second;
        }
    }
    ReportMissing(key);
    return std::nullopt;
}

std::optional<SettingList> CLauncherSettingsManager::FindList(const std::string& key) const {
    TRACE_FUNCTION();
    {
        std::shared_lock lock(mutex_);
        auto entry = lists_.find(key);
        if (entry != lists_.end()) {
            return entry->second;
        }
    }
    ReportMissing(key);
    return std::nullopt;
}

std::string CLauncherSettingsManager::getSetting(const std::string& key) const {
    TRACE_FUNCTION();
    auto value = FindSetting(key);
    return value ? FromText<std::string>(*value) : std::string();
}

std::int32_t CLauncherSettingsManager::getSetting(const std::string& key, std::int32_t& value) const {
    TRACE_FUNCTION();
    value = 0;
    if (auto text = FindSetting(key)) {
        value = ReadHexadecimal(*text);
    }
    return value;
}

template <typename T>
T CLauncherSettingsManager::getSetting(const std::string& key) const {
    TRACE_FUNCTION();
    auto value = FindSetting(key);
    return value ? FromText<T>(*value) : T{};
}

template std::int32_t CLauncherSettingsManager::getSetting<std::int32_t>(const std::string&) const;
template bool CLauncherSettingsManager::getSetting<bool>(const std::string&) const;

template <typename T>
T CLauncherSettingsManager::getSafeSetting(const std::string& key, const T& fallback) const {
    TRACE_FUNCTION();
    auto value = FindSetting(key);
    return value ? FromText<T>(*value) : fallback;
}

template std::string CLauncherSettingsManager::getSafeSetting<std::string>(const std::string&,
                                                                           const std::string&) const;
template std::int32_t CLauncherSettingsManager::getSafeSetting<std::int32_t>(const std::string&,
                                                                             const std::int32_t&) const;
template bool CLauncherSettingsManager::getSafeSetting<bool>(const std::string&, const bool&) const;

SettingList CLauncherSettingsManager::getSettingList(const std::string& key) const {
    TRACE_FUNCTION();
    return FindList(key).value_or(SettingList{});
}

void CLauncherSettingsManager::setSetting(const std::string& key, const std::string& value) {
    TRACE_FUNCTION();
    std::unique_lock lock(mutex_);
    settings_[key] = value;
}

void CLauncherSettingsManager::setErrorFun(ErrorFunction errorFunction) {
    TRACE_FUNCTION();
    std::unique_lock lock(mutex_);
    errorFunction_ = std::move(errorFunction);
}

bool CLauncherSettingsManager::load(const std::filesystem::path& path) {
    TRACE_FUNCTION();
    std::optional<Tree> tree = ParseSettingsFile(path);
    if (!tree) {
        return false;
    }
    std::unique_lock lock(mutex_);
    try {
        ReadList(*tree, "VarnelOnline.LauncherSettings.UpdateUrls", "Url", lists_);
        ReadSection(*tree, "VarnelOnline.LauncherSettings", settings_);
        ReadList(*tree, "VarnelOnline.LauncherSettings.GamePacksNames", "PackName", lists_);
        ReadSection(*tree, "VarnelOnline.LauncherTorrentSettings", settings_);
        ReadList(*tree, "VarnelOnline.NewsUrl", "Url", lists_);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

std::map<std::string, std::string> CLauncherSettingsManager::AllSettings() const {
    TRACE_FUNCTION();
    std::shared_lock lock(mutex_);
    return settings_;
}

void CLauncherSettingsManager::clear() {
    TRACE_FUNCTION();
    std::unique_lock lock(mutex_);
    settings_.clear();
    lists_.clear();
}

}  // namespace launcher
