/*
 * Holds the one process-wide LauncherSettings object and controls access to it. Readers take a
 * whole copy through SettingsSnapshot, and the setters here go through UpdateSettings, which
 * changes the values under the mutex and then refreshes the atomic copy of the download-report
 * switch. Start-up calls InitSettings to set the folder, language and endpoints, from which the
 * update and news addresses are derived.
 */
#include "core/settings/LauncherSettings.h"

#include <atomic>
#include <mutex>

#include "core/settings/LauncherSettingsManager.h"
#include "core/trace/CallTrace.h"
#include "platform/FileSystem.h"

#ifndef LAUNCHER_DEFAULT_UPDATE_SERVER_URL
#error "LAUNCHER_DEFAULT_UPDATE_SERVER_URL comes from the build (cmake/Endpoints.cmake)"
#endif

namespace launcher {
namespace {

const char* const kNewsPage = "news.html?lang=ru#news_title";
const char* const kCurrentLanguageKey = "CurrentLanguage";

// The endpoints must be set before this runs. The page name is appended directly, so the server
// URL has to end in "/".
void StartDerivedValues(LauncherSettings& values) {
    TRACE_FUNCTION();
    values.currentUpdateUrl = values.endpoints.updateServerUrl;
    values.newsUrl = values.endpoints.updateServerUrl + kNewsPage;
}

LauncherSettings BuiltInSettings() {
    TRACE_FUNCTION();
    LauncherSettings values;
    values.programFolder = platform::ExecutableFolder();
    values.endpoints = DefaultEndpoints();
    StartDerivedValues(values);
    return values;
}

// The process-wide values. The download-report switch is mirrored in an
// atomic because the torrent code reads it on every status tick.
struct SettingsState {
    std::mutex mutex;
    LauncherSettings values = BuiltInSettings();
    std::atomic<bool> downloadReport{false};
};

// Built on first use, which C++11 makes thread-safe, so code running during static initialization
// can already ask for settings.
SettingsState& State() {
    static SettingsState state;
    return state;
}

}  // namespace

Endpoints DefaultEndpoints() {
    TRACE_FUNCTION();
    // Filled by position: all three fields are strings, so a changed field order would still
    // compile and mix them up.
    return Endpoints{LAUNCHER_DEFAULT_UPDATE_SERVER_URL, LAUNCHER_DEFAULT_PING_HOST, LAUNCHER_DEFAULT_SEED_SERVER};
}

LauncherSettings SettingsSnapshot() {
    TRACE_FUNCTION();
    SettingsState& state = State();
    std::lock_guard lock(state.mutex);
    // The copy is complete before the lock is released, so a caller never sees a half-made change,
    // and later changes do not reach its copy.
    return state.values;
}

void UpdateSettings(const std::function<void(LauncherSettings&)>& change) {
    TRACE_FUNCTION();
    SettingsState& state = State();
    std::lock_guard lock(state.mutex);
    // The callback runs with the mutex held, and std::mutex is not recursive: it must not call
    // SettingsSnapshot, UpdateSettings or anything that uses them.
    change(state.values);
    // Refreshed after every change, whatever it touched, so the switch follows even when a
    // callback replaces the whole object.
    state.downloadReport = state.values.SaveDownloadReport;
}

void InitSettings(const std::filesystem::path& programFolder, const std::string& commandLineLanguage,
                  const Endpoints& endpoints) {
    TRACE_FUNCTION();
    UpdateSettings([&](LauncherSettings& values) {
        values.programFolder = programFolder;
        values.commandLineLanguage = commandLineLanguage;
        values.endpoints = endpoints;
        values.serverSettingsMissing = true;
        StartDerivedValues(values);
    });
}

bool DownloadReportEnabled() {
    TRACE_FUNCTION();
    // Reads only the atomic and takes no lock, so frequent callers do not wait for a settings
    // change.
    return State().downloadReport;
}

void SetDownloadReport(bool enabled) {
    TRACE_FUNCTION();
    UpdateSettings([enabled](LauncherSettings& values) { values.SaveDownloadReport = enabled; });
}

void SetPlayerLanguage(const std::string& language) {
    TRACE_FUNCTION();
    // Read back as every stored value is read (its first word). A later load
    // keeps it unless a file names another language.
    CLauncherSettingsManager store;
    // The store is written and read before UpdateSettings is called, so this work is done outside
    // the settings lock.
    store.setSetting(kCurrentLanguageKey, language);
    const std::string stored = store.getSetting(kCurrentLanguageKey);
    UpdateSettings([&stored](LauncherSettings& values) { values.currentLanguage = stored; });
}

void ResetSettingsForTesting() {
    TRACE_FUNCTION();
    // Assigning a whole new object also clears the missing-key list and serverSettingsMissing,
    // which InitSettings would set.
    UpdateSettings([](LauncherSettings& values) { values = BuiltInSettings(); });
}

std::vector<std::string> MissingSettingKeys() {
    TRACE_FUNCTION();
    return SettingsSnapshot().missingSettingKeys;
}

}  // namespace launcher
