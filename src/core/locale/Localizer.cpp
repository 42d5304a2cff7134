/*
 * Keeps the interface texts of each language in memory and answers a key from the current
 * language, then from the built-in texts, then with the key itself. load refills the maps from XML
 * and leaves no language selected, so setCurrentLanguage or selectDefault has to follow before the
 * loaded texts are used. One shared mutex guards all the state: lookups share it, changes take it
 * alone.
 */
#include "core/locale/Localizer.h"

#include <mutex>
#include <sstream>

#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>

#include "core/locale/BuiltinTexts.h"
#include "core/locale/Utf8.h"
#include "core/xml/XmlFile.h"

namespace launcher {
namespace pt = boost::property_tree;

namespace {

// Property tree keeps an element's attributes under "<xmlattr>". A missing attribute reads as "",
// the same as an empty one.
std::string Attribute(const pt::ptree& element, const char* name) {
    return element.get<std::string>(std::string("<xmlattr>.") + name, "");
}

// Only the first "\n" pair of a value becomes a line break.
std::string ReplaceFirstLineBreak(std::string text) {
    // Looks for the two characters backslash and n, as an XML value spells them; a real line break
    // is left alone.
    std::size_t at = text.find("\\n");
    if (at != std::string::npos) {
        text.replace(at, 2, "\n");
    }
    return text;
}

}  // namespace

CLocalizer& CLocalizer::instance() {
    // Built on the first call; the language guarantees that this happens once even when threads
    // arrive together.
    static CLocalizer localizer;
    return localizer;
}

void CLocalizer::load(const std::string& path) {
    // Held alone until the end, file reading included, so no lookup sees a half-filled map.
    // Inside, texts must go through AddLocked: add would lock the same mutex again, which it does
    // not allow.
    std::unique_lock lock(mutex_);
    // Emptied before the read, so a refused file leaves no languages instead of the previous ones.
    languages_.clear();
    // Check update loads the settings again: the default language must be the
    // first of the file just read, not of the first load of the process.
    languageNames_.clear();
    // The recursive parser must not see a file over the limits; the settings
    // store reads the same file and logs why it was refused.
    LimitedXmlText file = ReadLimitedXmlFile(path);
    if (file.text) {
        try {
            std::istringstream stream(*file.text);
            pt::ptree tree;
            pt::read_xml(stream, tree);
            if (auto root = tree.get_child_optional("VarnelOnline")) {
                for (const auto& [elementName, element] : *root) {
                    if (elementName != "LauncherLanguage") {
                        continue;
                    }
                    std::string name = Attribute(element, "name");
                    // Keeps the file's order, which languages_ loses by sorting. With "ru" before
                    // "en" in the file, selectDefault picks "ru" while getLanguages lists "en"
                    // first.
                    languageNames_.push_back(name);
                    if (name.empty()) {
                        continue;
                    }
                    // Serves as the target for AddLocked during the load; the lock hides this
                    // passing value from readers.
                    currentLanguage_ = name;
                    // A name that occurs twice shares one entry: the later attributes overwrite,
                    // but for texts the earlier ones stay.
                    LanguageEntry& entry = languages_[name];
                    entry.attributes["name"] = name;
                    entry.attributes["url_lang"] = Attribute(element, "url_lang");
                    // Shown in the language list; the ASCII name stays the identity.
                    entry.attributes["own_name"] = SanitizeUtf8(Attribute(element, "own_name"));
                    for (const auto& [childName, child] : element) {
                        if (childName != "S") {
                            continue;
                        }
                        std::string text = SanitizeUtf8(Attribute(child, "value"));
                        // An empty value is not stored, because get would return it as found and
                        // never reach the built-in text.
                        if (!text.empty()) {
                            AddLocked(Attribute(child, "key"), text);
                        }
                    }
                }
            }
        } catch (const std::exception&) {
            // A malformed locale source keeps what was read; built-in texts cover the rest.
        }
    }
    currentLanguage_.clear();
}

void CLocalizer::add(const std::string& key, const std::string& text) {
    std::unique_lock lock(mutex_);
    AddLocked(key, text);
}

void CLocalizer::AddLocked(const std::string& key, const std::string& text) {
    // With no current language there is no entry to add to, so the text is dropped.
    if (currentLanguage_.empty()) {
        return;
    }
    auto& texts = languages_[currentLanguage_].texts;
    texts.emplace(key, ReplaceFirstLineBreak(text));  // the first text of a key wins
}

// Asks about the current language only; get may still answer a key from the built-in texts when
// this is false.
bool CLocalizer::is_exist(const std::string& key) const {
    std::shared_lock lock(mutex_);
    auto language = languages_.find(currentLanguage_);
    return language != languages_.end() && language->second.texts.count(key) != 0;
}

std::string CLocalizer::get(const std::string& key) const {
    {
        std::shared_lock lock(mutex_);
        auto language = languages_.find(currentLanguage_);
        if (language != languages_.end()) {
            auto text = language->second.texts.find(key);
            if (text != language->second.texts.end()) {
                return text->second;
            }
        }
    }
    // Reached with the lock released, since the built-in table needs none.
    if (auto builtin = BuiltinText(key)) {
        return *builtin;
    }
    return key;
}

// The name is not checked. With an unknown one, get falls back to built-in texts, and a later add
// creates an entry for it.
void CLocalizer::setCurrentLanguage(const std::string& name) {
    std::unique_lock lock(mutex_);
    currentLanguage_ = name;
}

std::string CLocalizer::getCurrentLanguage() const {
    std::shared_lock lock(mutex_);
    return currentLanguage_;
}

void CLocalizer::selectDefault() {
    std::unique_lock lock(mutex_);
    // With no names loaded, the current language stays as it was.
    if (!languageNames_.empty()) {
        currentLanguage_ = languageNames_.front();
    }
}

std::list<std::string> CLocalizer::getLanguages() const {
    std::shared_lock lock(mutex_);
    std::list<std::string> names;
    for (const auto& [name, entry] : languages_) {
        if (!name.empty()) {
            names.push_back(name);
        }
    }
    return names;
}

// Uses find, because operator[] would insert a missing language while only a shared lock is held.
std::string CLocalizer::getAttribute(const std::string& language, const std::string& attribute) const {
    std::shared_lock lock(mutex_);
    auto entry = languages_.find(language);
    if (entry == languages_.end()) {
        return {};
    }
    auto value = entry->second.attributes.find(attribute);
    return value == entry->second.attributes.end() ? std::string() : value->second;
}

void CLocalizer::ResetForTesting() {
    std::unique_lock lock(mutex_);
    currentLanguage_.clear();
    languages_.clear();
    languageNames_.clear();
}

std::string getL(const std::string& key) { return CLocalizer::instance().get(key); }

}  // namespace launcher
