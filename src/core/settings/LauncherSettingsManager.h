#pragma once
// The in-memory store of the configuration read from the XML settings files:
// simple settings (key and text) and list settings (key and ordered items with
// the attributes of their elements). Text is UTF-8, bytes kept as the file
// has them. Later loads merge into what is there.
//
// Private to the settings module: each load_settings fills one and takes the
// typed values of LauncherSettings.h from it, and the rest of the program
// reads those.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "core/settings/SettingList.h"

namespace launcher {

class CLauncherSettingsManager {
public:
    // Told the key of every read that finds nothing; reads still yield empty values.
    using ErrorFunction = std::function<void(const std::string& key)>;

    // The first word of the value, as a stream reads a string; empty when missing.
    std::string getSetting(const std::string& key) const;
    // The value read as hexadecimal into `value` (0 when missing or not a number); returns it.
    std::int32_t getSetting(const std::string& key, std::int32_t& value) const;
    // std::int32_t (decimal) or bool ("1" true, anything else false); 0 or false when missing.
    template <typename T>
    T getSetting(const std::string& key) const;
    // A copy of the list; empty when missing.
    SettingList getSettingList(const std::string& key) const;

    void setSetting(const std::string& key, const std::string& value);
    void setErrorFun(ErrorFunction errorFunction);

    // Merges one settings file; false when it cannot be opened or parsed, or
    // when reading breaks off (what was read before stays). A file over the
    // XML limits (core/xml/XmlLimits.h) is refused unparsed, with a log line.
    bool load(const std::filesystem::path& path);

    // getSetting<T> when the key exists, otherwise `fallback` (no other effect
    // than the error function's report). T: std::string, std::int32_t or bool.
    template <typename T>
    T getSafeSetting(const std::string& key, const T& fallback) const;

    // Every simple setting's text, for the snapshot of the values.
    std::map<std::string, std::string> AllSettings() const;

    // Empties both maps: a load that follows starts afresh rather than
    // appending its lists to the last load's.
    void clear();

private:
    // Each lookup reports a missing key to the error function once.
    std::optional<std::string> FindSetting(const std::string& key) const;
    std::optional<SettingList> FindList(const std::string& key) const;
    void ReportMissing(const std::string& key) const;

    // The settings dialog writes "CurrentLanguage" while the worker reads the
    // torrent keys, so both maps sit behind one lock and reads return copies.
    mutable std::shared_mutex mutex_;
    std::map<std::string, std::string> settings_;
    std::map<std::string, SettingList> lists_;
    ErrorFunction errorFunction_;
};

extern template std::int32_t CLauncherSettingsManager::getSetting<std::int32_t>(const std::string&) const;
extern template bool CLauncherSettingsManager::getSetting<bool>(const std::string&) const;
extern template std::string CLauncherSettingsManager::getSafeSetting<std::string>(const std::string&,
                                                                                  const std::string&) const;
extern template std::int32_t CLauncherSettingsManager::getSafeSetting<std::int32_t>(const std::string&,
                                                                                    const std::int32_t&) const;
extern template bool CLauncherSettingsManager::getSafeSetting<bool>(const std::string&, const bool&) const;

}  // namespace launcher
