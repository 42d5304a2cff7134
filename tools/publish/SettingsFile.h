#pragma once
// The server's settings file for one language ("<lang>/settings.xml"): the
// launcher's settings, the torrent tuning, the news pages and the interface
// texts of every language. The file is served byte for byte as written (the
// signed release lists its digest), so it names the server's own base URL.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace launcher::publish {

inline constexpr const char* kSeedPlaceholder = "http://seed-server.invalid/";

struct SettingsFileValues {
    std::string serverUrl;  // the update server's base URL, ending in "/"
    // The update servers players are sent to, first choice first; empty: the
    // server itself. Another server here moves the players there.
    std::vector<std::string> updateUrls;
    std::string serverName = "Demo server";
    std::vector<std::string> packNames;
    std::int32_t adlerFill = 0x100000;
    std::int32_t adlerVoid = 0xF00000;
    std::string gameFilename = "Varnel";
    std::string updaterFilename = "Update";
    std::string launcherFilename = "launcher";
    std::string resourcesPack = "resources";
    bool publicSwarm = false;
    // A live news page in place of the published ones ("{lang}": the
    // language code), and scripts on news pages.
    std::string liveNewsUrl;
    bool newsJavaScript = false;
};

// The language codes a publication has settings files for; the first
// language of each file is the one the launcher picks by default.
const std::vector<std::string>& PublishedLanguageCodes();

std::string SettingsFileText(const SettingsFileValues& values, const std::string& languageCode);

}  // namespace launcher::publish
