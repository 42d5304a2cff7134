#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "core/locale/Localizer.h"
#include "core/settings/ContainedPathSettings.h"
#include "core/settings/LauncherSettings.h"
#include "core/settings/LauncherSettingsManager.h"
#include "core/settings/SettingsFileNames.h"
#include "core/trace/CallTrace.h"
#include "platform/FileSystem.h"
#include "platform/UserLocale.h"

namespace launcher {
namespace {

namespace fs = std::filesystem;

using TextMember = std::string LauncherSettings::*;
struct TextKey {
    const char* key;
    TextMember member;
};

// The order in which the keys are read; it is also the order in which missing
// keys are recorded.
const TextKey kFolderAndExtensionKeys[] = {
    {"InfoUrl", &LauncherSettings::InfoUrl},       {"ProtoUrl", &LauncherSettings::ProtoUrl},
    {"PatchStoreUrl", &LauncherSettings::PatchStoreUrl}, {"PackFolder", &LauncherSettings::PackFolder},
    {"GameFolder", &LauncherSettings::GameFolder}, {"TempFolder", &LauncherSettings::TempFolder},
    {"TrackerUrl", &LauncherSettings::TrackerUrl}, {"ZipExt", &LauncherSettings::ZipExt},
    {"SoExt", &LauncherSettings::SoExt},           {"PatchExt", &LauncherSettings::PatchExt},
    {"BackupExt", &LauncherSettings::BackupExt},   {"PatchedExt", &LauncherSettings::PatchedExt},
    {"TorrentExt", &LauncherSettings::TorrentExt},
};

const TextKey kFileNameKeys[] = {
    {"UpdateCommand", &LauncherSettings::UpdateCommand},
    {"UpdaterFilename", &LauncherSettings::UpdaterFilename},
    {"LauncherFilename", &LauncherSettings::LauncherFilename},
    {"GameFilename", &LauncherSettings::GameFilename},
    {"ResumeDataFilename", &LauncherSettings::ResumeDataFilename},
    {"CorruptedFilename", &LauncherSettings::CorruptedFilename},
};

const TextKey kAnswerKeys[] = {
    {"ResourcesPack", &LauncherSettings::ResourcesPack},
    {"UpdateAnswerActual", &LauncherSettings::UpdateAnswerActual},
    {"UpdateAnswerUpdate", &LauncherSettings::UpdateAnswerUpdate},
    {"UpdateAnswerUnsupported", &LauncherSettings::UpdateAnswerUnsupported},
    {"UpdateAnswerCorrupted", &LauncherSettings::UpdateAnswerCorrupted},
    {"UpdateAnswerError", &LauncherSettings::UpdateAnswerError},
};

const char* const kSeedServerName = "SeedServer";

template <std::size_t N>
void CopyTexts(const CLauncherSettingsManager& store, const TextKey (&keys)[N], LauncherSettings& values) {
    TRACE_FUNCTION();
    for (const TextKey& key : keys) {
        values.*key.member = store.getSetting(key.key);
    }
}

// A plain deletion, as the system's own: a read-only file stays.
void DeleteUnlessReadOnly(const fs::path& path) {
    TRACE_FUNCTION();
    if (platform::IsReadOnly(path)) {
        return;
    }
    std::error_code ignored;
    fs::remove(path, ignored);
}

std::string LanguageCode(const std::string& commandLineLanguage) {
    TRACE_FUNCTION();
    if (!commandLineLanguage.empty()) {
        return commandLineLanguage;
    }
    return platform::UserLocaleIsRussian() ? "ru" : "en";
}

// Replaces the local copy with the server's file for the player's language.
// Without a network the local copy stays gone (unless it is read-only).
void RefreshServerFile(const LauncherSettings& start, const fs::path& settingsFile,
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
    } catch (...) {
        platform::ClearReadOnlyAndDelete(downloaded);
    }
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

// What the server's file says; a key it lacks leaves its value empty.
void CopyServerValues(const CLauncherSettingsManager& store, LauncherSettings& values) {
    TRACE_FUNCTION();
    const SettingList updateUrls = store.getSettingList("UpdateUrls");
    if (!updateUrls.empty()) {
        values.currentUpdateUrl = updateUrls.front().value;
    }
    CopyTexts(store, kFolderAndExtensionKeys, values);
    store.getSetting("PackAdlerVoidSize", values.PackAdlerVoidSize);
    store.getSetting("PackAdlerFillSize", values.PackAdlerFillSize);
    CopyTexts(store, kFileNameKeys, values);
    for (const SettingItem& pack : store.getSettingList("GamePacksNames")) {
        values.GamePacksNames.push_back(pack.value);
    }
    CopyTexts(store, kAnswerKeys, values);
    values.SeedServer = SeedServer(updateUrls);
}

// What the player chose; the store now holds the player's file too.
void ApplyPlayerChoices(const CLauncherSettingsManager& store, LauncherSettings& values) {
    TRACE_FUNCTION();
    std::string currentUpdateUrl = store.getSetting("CurrentUpdateUrl");
    if (!currentUpdateUrl.empty()) {
        values.currentUpdateUrl = currentUpdateUrl;
    }
    std::string currentLanguage = store.getSetting("CurrentLanguage");
    if (!currentLanguage.empty()) {
        CLocalizer::instance().setCurrentLanguage(currentLanguage);
    } else {
        CLocalizer::instance().selectDefault();
    }
    values.SaveDownloadReport = store.getSetting("SaveDownloadReport") == "true";
}

}  // namespace

void load_settings(const SettingsDownloader& downloader) {
    TRACE_FUNCTION();
    const LauncherSettings start = SettingsSnapshot();
    const fs::path settingsFile = start.programFolder / kServerSettingsFileName;

    DeleteUnlessReadOnly(settingsFile);
    if (!start.commandLineLanguage.empty() || !platform::Exists(settingsFile)) {
        RefreshServerFile(start, settingsFile, downloader);
    }

    CLauncherSettingsManager& store = CLauncherSettingsManager::instance();
    store.setErrorFun(ErrorFun);
    CLocalizer::instance().load(settingsFile.string());
    if (!store.load(settingsFile)) {
        return;  // the built-in defaults stay
    }

    LauncherSettings values = start;
    CopyServerValues(store, values);
    for (const std::string& key : KeepPathSettingsInside(values)) {
        std::fprintf(stderr, "Settings.xml: %s would lead out of the installation; the built-in value is used\n",
                     key.c_str());
    }
    store.setErrorFun(nullptr);
    store.load(platform::JoinSetting(values.programFolder, values.PackFolder, kUserSettingsFileName));
    ApplyPlayerChoices(store, values);
    UpdateSettings([&values](LauncherSettings& current) { current = values; });

    const std::string newsUrl = selectNewsUrl();
    UpdateSettings([&newsUrl](LauncherSettings& current) { current.newsUrl = newsUrl; });
}

}  // namespace launcher
