#pragma once
// The launcher's settings as the rest of the program sees them: process-wide
// values with built-in defaults, filled by load_settings from "Settings.xml"
// and the player's "SettingsUser.xml", written back by save_settings. These
// typed values are the only way to read a setting; the key-and-text store the
// files are read into stays inside the settings module.

#include <cstdint>
#include <filesystem>
#include <map>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/settings/SettingList.h"

namespace launcher {

// Deployment endpoints: build-time defaults, overridable on the command line.
struct Endpoints {
    std::string updateServerUrl;  // built-in update-server URL, ends in "/"
    std::string pingHost;         // host of the reachability probe
    std::string seedServer;       // announce_ip of the torrent session
};

struct LauncherSettings {
    // Process-wide values of start-up.
    std::filesystem::path programFolder;  // the executable's folder
    std::string commandLineLanguage;      // "ru", "en" or empty
    Endpoints endpoints;

    // Derived values.
    std::string currentUpdateUrl;  // starts as endpoints.updateServerUrl
    std::string newsUrl;           // starts as updateServerUrl + "news.html?lang=ru#news_title"

    std::string InfoUrl = "info.php?";
    std::string ProtoUrl = "proto.php?";
    std::string PatchStoreUrl = "patch/";
    std::string PackFolder = "packs\\";
    std::string GameFolder = "game\\";
    std::string TempFolder = "temp\\";
    std::string TrackerUrl = "tracker/announce";
    std::string ZipExt = ".zip";
    std::string SoExt = ".so";
    std::string PatchExt = ".patch";
    std::string BackupExt = ".backup";
    std::string PatchedExt = ".patched";
    std::string TorrentExt = ".torrent";
    std::int32_t PackAdlerVoidSize = 15728640;
    std::int32_t PackAdlerFillSize = 1048576;
    std::string UpdateCommand = "-update";
    std::string UpdaterFilename = "Update.exe";
    std::string LauncherFilename = "Launcher.exe";
    std::string GameFilename = "Varnel.exe";
    std::string ResumeDataFilename = "resume.data";
    std::string CorruptedFilename = "corrupted";
    std::vector<std::string> GamePacksNames;
    std::string ResourcesPack = "resources";
    std::string UpdateAnswerActual = "ACTUAL!";
    std::string UpdateAnswerUpdate = "UPDATE!";
    std::string UpdateAnswerUnsupported = "UNSUPPORTED!";
    std::string UpdateAnswerCorrupted = "CORRUPTED!";
    std::string UpdateAnswerError = "ERROR!";
    std::string SeedServer;  // text of the first "UpdateUrls" item named "SeedServer"
    bool SaveDownloadReport = false;

    // Taken once both files are read: the player's file may add to them as to
    // any key. Each load reads both files afresh.
    SettingList updateUrls;       // "UpdateUrls": each server, with the "name" the window shows
    SettingList newsUrls;         // "NewsUrl": the news pages by server "name" and "url_lang"
    bool NewsLive = false;        // "1" shows the live page the news address names
    bool NewsJavaScript = false;  // "1" lets that page run scripts
    // "CurrentLanguage" as the player's file or the settings dialog last gave
    // it; the localizer's language may differ when it had to fall back.
    std::string currentLanguage;
    // The text of every simple setting of both files, by key, for the
    // modules that interpret keys of their own (the torrent session's).
    std::map<std::string, std::string> settingTexts;
    // Keys that the last load found missing from "Settings.xml", in the order
    // they were asked for. Nothing acts on them; they help tell an operator's
    // typo from a missing value.
    std::vector<std::string> missingSettingKeys;

    // Set from start-up until load_settings has read a server settings file
    // (fresh and verified, or the last verified copy): the built-in values
    // list no packs, so a run on them must not end as if all were current.
    bool serverSettingsMissing = false;
    // Counts the loads of the settings files: a front end that showed what
    // one load gave learns from it that another has replaced it.
    unsigned loadCount = 0;
};

// A copy of the current values, taken under the settings lock. The worker
// takes one when it starts, so a restarted worker sees what the dialog changed.
LauncherSettings SettingsSnapshot();

// Changes the values under the settings lock.
void UpdateSettings(const std::function<void(LauncherSettings&)>& change);

// The endpoints this build was configured with.
Endpoints DefaultEndpoints();

// Start-up values before load_settings runs: also starts the current update URL
// and the news URL from the endpoints, and marks the server's settings missing.
void InitSettings(const std::filesystem::path& programFolder, const std::string& commandLineLanguage,
                  const Endpoints& endpoints);

// How load_settings fetches the server's file: the application hands in
// CDownloadFile::download, tests a function of their own.
using SettingsDownloader = std::function<void(const std::string& url, const std::filesystem::path& path)>;

// Thrown by a downloader whose server vouches for a settings file it could
// not deliver, when the local copy is not that file: the local copy must
// not stand in for it, and the load goes on as if there were none.
class KeptSettingsOutdated : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An empty downloader counts as a download that failed (no network). The
// local "Settings.xml" is replaced only by a download that succeeded, so
// without one the last copy taken from the server stays in use.
void load_settings(const SettingsDownloader& downloader = {});
// Never reports a failure; a failed write leaves the old file whole.
void save_settings();

// The current values' missingSettingKeys.
std::vector<std::string> MissingSettingKeys();

std::string getServerName(const std::string& url);
std::string selectNewsUrl();

// The download-report switch, flipped by Ctrl+Alt+F and the settings dialog,
// switched off for good when "torrent.log" cannot be written.
bool DownloadReportEnabled();
void SetDownloadReport(bool enabled);

// The player's pick of a language in the settings dialog, into
// `currentLanguage`; a later load_settings keeps it unless a settings file
// names another.
void SetPlayerLanguage(const std::string& language);

// Puts the values, the download-report switch, the missing-key list and the
// settings store back to their state at process start.
void ResetSettingsForTesting();

}  // namespace launcher
