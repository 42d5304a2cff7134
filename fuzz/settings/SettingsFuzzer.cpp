// Arbitrary bytes as the settings files of a program folder: the part before
// the line kUserFileSeparator is Settings.xml, the rest (if any)
// packs/SettingsUser.xml. Settings.xml is read by the settings store and the
// localizer on their own and every value read back; then load_settings reads
// both files as the launcher starts without a network. Whatever the files
// say, the values it leaves must pass the settings rules unchanged. The
// process-wide store, localizer and values are put back between inputs.

#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "core/locale/Localizer.h"
#include "core/settings/LauncherSettings.h"
#include "core/settings/LauncherSettingsManager.h"
#include "core/settings/SettingKeys.h"
#include "core/settings/SettingsValidation.h"
#include "core/trace/Log.h"
#include "platform/FileSystem.h"

namespace {

using namespace launcher;
using fuzz::Check;

constexpr std::string_view kUserFileSeparator = "\n----SettingsUser.xml----\n";

void ResetProcessState() {
    ResetSettingsForTesting();
    CLocalizer::instance().ResetForTesting();
}

void ReadEveryValue(const CLauncherSettingsManager& store) {
    for (const SettingKey& key : ServerSettingKeys()) {
        const std::string name(key.name);
        std::int32_t hexadecimal = 0;
        static_cast<void>(store.getSetting(name));
        static_cast<void>(store.getSetting(name, hexadecimal));
        static_cast<void>(store.getSetting<std::int32_t>(name));
        static_cast<void>(store.getSetting<bool>(name));
        static_cast<void>(store.getSettingList(name));
    }
    for (const char* list : {"UpdateUrls", "NewsUrl"}) static_cast<void>(store.getSettingList(list));
}

void ReadEveryText(const CLocalizer& localizer) {
    for (const std::string& language : localizer.getLanguages()) {
        Check(!localizer.getAttribute(language, "name").empty(), "a language without its name");
        static_cast<void>(localizer.getAttribute(language, "url_lang"));
    }
    for (const char* key : {"Exit", "INTERNET_ERROR_MSG", "UNSUPPORTED_ERROR_MSG", ""}) {
        static_cast<void>(localizer.get(key));
    }
}

void LoadServerFileAlone(const std::filesystem::path& file) {
    ResetProcessState();
    CLauncherSettingsManager store;
    store.load(file);
    ReadEveryValue(store);
    CLocalizer& localizer = CLocalizer::instance();
    localizer.load(file.string());
    localizer.selectDefault();
    ReadEveryText(localizer);
}

void LoadAtStartWithoutNetwork(const std::filesystem::path& folder) {
    ResetProcessState();
    Endpoints endpoints{"http://127.0.0.1:9/", "127.0.0.1", "127.0.0.1"};
    InitSettings(folder, "", endpoints);
    load_settings({});
    LauncherSettings values = SettingsSnapshot();
    Check(CheckServerSettings(values, platform::ExecutablePath().filename().string()).empty(),
          "load_settings left values that break the settings rules");
    for (const std::string* setting : {&values.PackFolder, &values.GameFolder, &values.TempFolder}) {
        Check(platform::JoinInside(folder, *setting).has_value(), "a folder setting leaves the program folder");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SetLogSink([](std::string_view) {});  // the rules' log lines, thousands a second
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fuzz::ScratchFolder folder("settings-fuzz");
    const std::string_view input = fuzz::AsText(data, size);
    const std::size_t separator = input.find(kUserFileSeparator);
    const std::string_view server = input.substr(0, separator);
    const std::string_view user =
        separator == std::string_view::npos ? std::string_view() : input.substr(separator + kUserFileSeparator.size());
    fuzz::CheckXmlLimitsHold(server);
    fuzz::CheckXmlLimitsHold(user);

    std::filesystem::remove_all(folder.path() / "packs");
    const std::filesystem::path serverFile = folder.Write("Settings.xml", server);
    if (separator != std::string_view::npos) folder.Write("packs/SettingsUser.xml", user);
    LoadServerFileAlone(serverFile);
    LoadAtStartWithoutNetwork(folder.path());
    ResetProcessState();
    return 0;
}
