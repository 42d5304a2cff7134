#include <algorithm>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "core/locale/Localizer.h"
#include "core/settings/LauncherSettings.h"
#include "core/settings/LauncherSettingsManager.h"
#include "core/settings/SettingKeys.h"
#include "core/settings/SettingsFileNames.h"
#include "core/settings/SettingsValidation.h"
#include "core/trace/CallTrace.h"
#include "core/trace/Log.h"
#include "platform/FileSystem.h"
#include "platform/UserLocale.h"

namespace launcher {
namespace {

namespace fs = std::filesystem;

const char* const kSeedServerName = "SeedServer";

std::string LanguageCode(const std::string& commandLineLanguage) {
    TRACE_FUNCTION();
    if (!commandLineLanguage.empty()) {
        return commandLineLanguage;
    }
    return platform::UserLocaleIsRussian() ? "ru" : "en";
}

enum class ServerFile { kRefreshed, kKept, kOutdated };

// Replaces the local copy with the server's file for the player's language.
// The downloader vouches for what it fetched; without a network, or with a
// file it refused, the local copy stays: the last one it vouched for
// (kKept); unless the downloader says the server vouches for another file
// (kOutdated), when it is not to be used.
ServerFile RefreshServerFile(const LauncherSettings& start, const fs::path& settingsFile,
                             const SettingsDownloader& downloader) {
    TRACE_FUNCTION();
    fs::path downloaded = settingsFile;
    downloaded += kDownloadSuffix;
    try {
        if (!downloader) {
            throw std::runtime_error("no downloader");
        }
        downloader(start.endpoints.updateServerUrl + LanguageCode(start.commandLineLanguage) + "/settings.xml",
                   downloaded);
        if (platform::Exists(settingsFile)) {
            platform::SetReadOnly(settingsFile, false);
        }
        if (!platform::ReplaceFileDurably(downloaded, settingsFile)) {
            throw std::runtime_error("cannot move the downloaded settings into place");
        }
        return ServerFile::kRefreshed;
    } catch (const KeptSettingsOutdated&) {
        platform::ClearReadOnlyAndDelete(downloaded);
        return ServerFile::kOutdated;
    } catch (...) {
        platform::ClearReadOnlyAndDelete(downloaded);
        return ServerFile::kKept;
    }
}

// The servers the server's own file lists, without the seed placeholder.
std::vector<std::string> ListedUpdateServers(const SettingList& updateUrls) {
    std::vector<std::string> servers;
    for (const SettingItem& item : updateUrls) {
        auto name = item.attributes.find("name");
        if (name == item.attributes.end() || name->second != kSeedServerName) servers.push_back(item.value);
    }
    return servers;
}

std::string SeedServer(const SettingList& updateUrls) {
    TRACE_FUNCTION();
    for (const SettingItem& item : updateUrls) {
        auto name = item.attributes.find("name");
        if (name != item.attributes.end() && name->second == kSeedServerName) {
            return item.value;
        }
    }
    return {};
}

// The hexadecimal value of a key the file has; nullopt when it lacks the key.
std::optional<std::int32_t> StoredNumber(const CLauncherSettingsManager& store, const std::string& key) {
    TRACE_FUNCTION();
    const std::string missing(1, '\0');  // a NUL cannot stand in XML text
    if (store.getSafeSetting<std::string>(key, missing) == missing) {
        return std::nullopt;
    }
    std::int32_t value = 0;
    return store.getSetting(key, value);
}

std::vector<std::string> StoredItems(const CLauncherSettingsManager& store, const std::string& key) {
    TRACE_FUNCTION();
    std::vector<std::string> items;
    for (const SettingItem& item : store.getSettingList(key)) {
        items.push_back(item.value);
    }
    return items;
}

// What the server's file says. A key it lacks keeps its built-in value: a
// file cut short must not turn, say, every start into an updater run.
void CopyServerValues(const CLauncherSettingsManager& store, LauncherSettings& values) {
    TRACE_FUNCTION();
    const LauncherSettings builtIn;
    const SettingList updateUrls = store.getSettingList("UpdateUrls");
    if (!updateUrls.empty()) {
        values.currentUpdateUrl = updateUrls.front().value;
    }
    for (const SettingKey& key : ServerSettingKeys()) {
        const std::string name(key.name);
        if (auto text = std::get_if<TextSetting>(&key.member)) {
            values.** text = store.getSafeSetting<std::string>(name, builtIn.**text);
        } else if (auto number = std::get_if<NumberSetting>(&key.member)) {
            values.** number = StoredNumber(store, name).value_or(builtIn.**number);
        } else if (auto list = std::get_if<ListSetting>(&key.member)) {
            values.** list = StoredItems(store, name);
        }
    }
    values.SeedServer = SeedServer(updateUrls);
}

// What the player chose; the store now holds the player's file too. A saved
// server that the server's file no longer lists has been retired by the
// studio: the first listed one takes its place.
void ApplyPlayerChoices(const CLauncherSettingsManager& store, const std::vector<std::string>& listedServers,
                        LauncherSettings& values) {
    TRACE_FUNCTION();
    std::string currentUpdateUrl = store.getSetting("CurrentUpdateUrl");
    bool listed = listedServers.empty() ||
                  std::find(listedServers.begin(), listedServers.end(), currentUpdateUrl) != listedServers.end();
    if (!currentUpdateUrl.empty() && listed) {
        values.currentUpdateUrl = currentUpdateUrl;
    } else if (!currentUpdateUrl.empty()) {
        LogLine("the update server " + currentUpdateUrl + " is no longer listed; " + values.currentUpdateUrl +
                " takes its place");
    }
    std::string currentLanguage = store.getSetting("CurrentLanguage");
    values.currentLanguage = currentLanguage;
    if (!currentLanguage.empty()) {
        CLocalizer::instance().setCurrentLanguage(currentLanguage);
    } else {
        CLocalizer::instance().selectDefault();
    }
    values.SaveDownloadReport = store.getSetting("SaveDownloadReport") == "true";
}

// What the window and the news view read, from both files merged.
void CopyMergedValues(const CLauncherSettingsManager& store, LauncherSettings& values) {
    TRACE_FUNCTION();
    values.updateUrls = store.getSettingList("UpdateUrls");
    values.newsUrls = store.getSettingList("NewsUrl");
    values.NewsLive = store.getSafeSetting<bool>("NewsLive", false);
    values.NewsJavaScript = store.getSafeSetting<bool>("NewsJavaScript", false);
    values.settingTexts = store.AllSettings();
}

}  // namespace

void load_settings(const SettingsDownloader& downloader) {
    TRACE_FUNCTION();
    UpdateSettings([](LauncherSettings& current) { ++current.loadCount; });
    const LauncherSettings start = SettingsSnapshot();
    const fs::path settingsFile = start.programFolder / kServerSettingsFileName;

    // A read-only copy is the installation's own choice and is used as it is.
    const bool readOnlyCopy = platform::Exists(settingsFile) && platform::IsReadOnly(settingsFile);
    ServerFile serverFile = ServerFile::kKept;
    if (!start.commandLineLanguage.empty() || !readOnlyCopy) {
        serverFile = RefreshServerFile(start, settingsFile, downloader);
        if (serverFile == ServerFile::kKept && platform::Exists(settingsFile)) {
            LogLine("Settings.xml: the last copy verified from the server is used");
        }
        if (serverFile == ServerFile::kOutdated) {
            LogLine("Settings.xml: the kept copy is older than the server's signed release and is not used");
        }
    }

    // Each load (Check update loads again) reads both files into a store of
    // its own: merged into what the last load left, every list (servers, news
    // pages, packs) would hold its items twice. The player's pick of a
    // language stands until a file names another.
    CLauncherSettingsManager store;
    if (!start.currentLanguage.empty()) store.setSetting("CurrentLanguage", start.currentLanguage);
    std::vector<std::string> missing;
    store.setErrorFun([&missing](const std::string& key) { missing.push_back(key); });
    // An outdated copy still gives the interface its texts, never its values.
    CLocalizer::instance().load(settingsFile.string());
    if (serverFile == ServerFile::kOutdated || !store.load(settingsFile)) {
        return;  // the built-in defaults stay
    }

    LauncherSettings values = start;
    CopyServerValues(store, values);
    values.serverSettingsMissing = false;
    const std::vector<std::string> listedServers = ListedUpdateServers(store.getSettingList("UpdateUrls"));
    for (const std::string& line : CheckServerSettings(values, platform::ExecutablePath().filename().string())) {
        LogLine(line);
    }
    store.setErrorFun(nullptr);
    values.missingSettingKeys = std::move(missing);
    store.load(platform::JoinSetting(values.programFolder, values.PackFolder, kUserSettingsFileName));
    ApplyPlayerChoices(store, listedServers, values);
    CopyMergedValues(store, values);
    UpdateSettings([&values](LauncherSettings& current) { current = values; });

    const std::string newsUrl = selectNewsUrl();
    UpdateSettings([&newsUrl](LauncherSettings& current) { current.newsUrl = newsUrl; });
}

}  // namespace launcher
