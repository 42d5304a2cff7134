#pragma once
// Everything a torrent session needs from the outside world, gathered by the
// update worker at the start of a pass so that the session itself never
// reaches into the settings store.

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace launcher {

// The process-wide download-report switch. The session only reads it, and
// turns it off for good when the report file cannot be written.
struct DownloadReportSwitch {
    std::function<bool()> isOn;
    std::function<void()> turnOff;

    bool IsOn() const { return isOn && isOn(); }
    void TurnOff() const {
        if (turnOff) turnOff();
    }
};

struct TorrentOptions {
    // From the settings store (ReadTorrentOptions).
    int outgoingPort = 0;
    std::string userAgent = "Varnel";
    bool upnp = false;
    int uploadRateLimit = 0;                      // bytes per second, 0 = unlimited
    int downloadRateLimit = 0;                    // bytes per second, 0 = unlimited
    std::optional<std::string> listenInterfaces;  // libtorrent's default when empty
    bool enableDht = true;
    bool enableLsd = true;
    bool enableNatpmp = true;

    // From the deployment and the launcher itself.
    std::string announceIp;        // the seed server's address
    std::array<int, 4> version{};  // major, minor, revision, tag
    std::string seedServer;        // placeholder text in web-seed URLs
    std::string currentUpdateUrl;  // what the placeholder is replaced with

    DownloadReportSwitch saveReport;
    std::filesystem::path reportFolder = ".";  // "torrent.log" is written here
};

using SettingLookup = std::function<std::optional<std::string>(const std::string& key)>;

// Fills the session options from the settings store; `lookup` gives a key's
// text or nullopt when the key does not exist. Deployment values are left at
// their defaults for the caller to fill.
TorrentOptions ReadTorrentOptions(const SettingLookup& lookup);

// 1025..65534, used when "IncommingConnections" is missing or unreadable.
int RandomTorrentPort();

}  // namespace launcher
