// The download step of a pass: the torrent files of the outdated and
// corrupted packs come from the patch store, a fresh session fetches their
// data into the temporary folder and goes on seeding afterwards.

#include "core/net/Http.h"
#include "core/release/Sha256.h"
#include "core/settings/LauncherSettingsManager.h"
#include "core/status/UpdateStatus.h"
#include "core/torrent/TorrentSession.h"
#include "core/trace/CallTrace.h"
#include "core/update/DownloadWatch.h"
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

// A torrent left from an earlier run is seeded only while the release still
// lists it; an older or foreign one goes, so it cannot feed peers stale data.
bool CUpdateThread::IsListedTorrent(const std::string& torrent, const fs::path& file) const {
    TRACE_FUNCTION();
    std::string relative = settings_.PatchStoreUrl + torrent;
    const ReleaseFile* listed = release_ ? release_->Find(relative) : nullptr;
    std::error_code ec;
    if (listed && listed->role == ReleaseRole::Torrent && fs::file_size(file, ec) == listed->size && !ec &&
        FileSha256Hex(file) == listed->sha256) {
        return true;
    }
    platform::ClearReadOnlyAndDelete(file);
    return false;
}

void CUpdateThread::DownloadUpdate() {
    TRACE_FUNCTION();
    SetState(TORRENT_DOWNLOADING, -1);
    std::string store = settings_.currentUpdateUrl + settings_.PatchStoreUrl;
    std::vector<std::string> torrents;
    for (const std::string& name : outdated_)
        torrents.push_back(name + "." + ChecksumText(name) + settings_.TorrentExt);
    for (const std::string& name : corrupted_) torrents.push_back(name + settings_.TorrentExt);
    // The torrents' piece hashes vouch for the packs' data, so each torrent
    // must be the one the signed release lists.
    timings_.Timed("torrent files", [&] {
        for (const std::string& torrent : torrents) {
            DownloadListedFile(store + torrent, InTemp(torrent), ReleaseRole::Torrent, kMaxTorrentFileBytes,
                               "INTERNET_ERROR_MSG", "UPDATE_ERROR_MSG");
        }
    });
    timings_.Timed("free space", [this] { CheckFreeSpace(); });
    timings_.Timed("torrent session start", [this] { UploadTorrents(); });
    timings_.Timed("download", [this] { WatchDownload(*torrents_, timings_); });
}

void CUpdateThread::UploadTorrents() {
    TRACE_FUNCTION();
    updateStatus().SetDownloadRate(0);
    updateStatus().SetSizeText({});
    // The old session and its status thread end before the new one starts.
    torrents_.reset();

    TorrentOptions options = ReadTorrentOptions(StoredSetting);
    if (options_.downloadRateLimit) options.downloadRateLimit = *options_.downloadRateLimit;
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
        if (platform::Exists(seeding) && IsListedTorrent(name + settings_.TorrentExt, seeding)) {
            torrents_->AddTorrent(seeding, temp);
        }
    }
    torrents_->StartStatusThread();
}

}  // namespace launcher
