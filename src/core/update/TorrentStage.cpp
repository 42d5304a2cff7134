// The download step of a pass: the torrent files of the outdated and
// corrupted packs come from the patch store, a fresh session fetches their
// data into the temporary folder and goes on seeding afterwards.

#include "core/net/Http.h"
#include "core/settings/LauncherSettingsManager.h"
#include "core/status/UpdateStatus.h"
#include "core/update/DownloadWatch.h"
#include "core/torrent/TorrentSession.h"
#include "core/trace/CallTrace.h"
#include "core/update/UpdateThread.h"
#include "platform/ExecutableVersion.h"
#include "platform/FileSystem.h"

namespace launcher {
namespace fs = std::filesystem;

namespace {

// The store's value of a key, or nullopt when the key is missing. A NUL
// cannot stand in XML text, so it marks the missing key unambiguously.
std::optional<std::string> StoredSetting(const std::string& key) {
    const std::string missing(1, '\0');
    std::string value = CLauncherSettingsManager::instance().getSafeSetting<std::string>(key, missing);
    if (value == missing) return std::nullopt;
    return value;
}

}  // namespace

void CUpdateThread::DownloadUpdate() {
    TRACE_FUNCTION();
    SetState(TORRENT_DOWNLOADING, -1);
    std::string store = settings_.currentUpdateUrl + settings_.PatchStoreUrl;
    for (const std::string& name : outdated_) {
        std::string torrent = name + "." + ChecksumText(name) + settings_.TorrentExt;
        DownloadFile(store + torrent, InTemp(torrent), {}, "INTERNET_ERROR_MSG");
    }
    for (const std::string& name : corrupted_) {
        std::string torrent = name + settings_.TorrentExt;
        DownloadFile(store + torrent, InTemp(torrent), {}, "INTERNET_ERROR_MSG");
    }
    UploadTorrents();
    WatchDownload(*torrents_);
}

void CUpdateThread::UploadTorrents() {
    TRACE_FUNCTION();
    updateStatus().SetDownloadRate(0);
    updateStatus().SetSizeText({});
    // The old session and its status thread end before the new one starts.
    torrents_.reset();

    TorrentOptions options = ReadTorrentOptions(StoredSetting);
    options.announceIp = settings_.endpoints.seedServer;
    platform::FileVersion version = platform::ReadExecutableVersion(options_.launcherExecutable);
    for (std::size_t i = 0; i < 4; ++i) options.version[i] = version.parts[i];
    options.seedServer = settings_.SeedServer;
    options.currentUpdateUrl = settings_.currentUpdateUrl;
    options.saveReport.isOn = [] { return DownloadReportEnabled(); };
    options.saveReport.turnOff = [] { SetDownloadReport(false); };
    torrents_ = std::make_unique<TorrentSession>(std::move(options));

    fs::path temp = TempFolder();
    for (const std::string& name : outdated_) {
        torrents_->AddTorrent(InTemp(name + "." + ChecksumText(name) + settings_.TorrentExt), temp);
    }
    for (const std::string& name : corrupted_) {
        torrents_->AddTorrent(InTemp(name + settings_.TorrentExt), temp);
    }
    for (const std::string& name : UsablePackNames()) {
        if (outdated_.count(name) || corrupted_.count(name)) continue;
        fs::path seeding = InTemp(name + settings_.TorrentExt);
        if (platform::Exists(seeding)) torrents_->AddTorrent(seeding, temp);
    }
    torrents_->StartStatusThread();
}

}  // namespace launcher
