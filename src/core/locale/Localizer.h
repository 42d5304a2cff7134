#pragma once
// Interface texts in the player's language. The texts of every language arrive
// in the server's "Settings.xml"; thirty keys also have a built-in English text.
// Texts are UTF-8 inside the program.

#include <list>
#include <map>
#include <shared_mutex>
#include <string>

namespace launcher {

struct LanguageEntry {
    std::map<std::string, std::string> texts;
    std::map<std::string, std::string> attributes;  // "name", "url_lang", "own_name"
};

class CLocalizer {
public:
    virtual ~CLocalizer() = default;

    // Replaces the languages from a settings file; afterwards no language is current.
    // A file over the XML limits (core/xml/XmlLimits.h) counts as unreadable.
    void load(const std::string& path);
    void add(const std::string& key, const std::string& text);
    bool is_exist(const std::string& key) const;
    // Returned by value: the worker and the window ask concurrently.
    std::string get(const std::string& key) const;
    void setCurrentLanguage(const std::string& name);
    std::string getCurrentLanguage() const;
    void selectDefault();
    std::list<std::string> getLanguages() const;
    std::string getAttribute(const std::string& language, const std::string& attribute) const;

    // Forgets every language, the list of names included; for tests.
    void ResetForTesting();

    // The one instance of the process.
    static CLocalizer& instance();

private:
    void AddLocked(const std::string& key, const std::string& text);

    mutable std::shared_mutex mutex_;
    std::string currentLanguage_;
    std::map<std::string, LanguageEntry> languages_;
    std::list<std::string> languageNames_;
};

std::string getL(const std::string& key);

}  // namespace launcher
