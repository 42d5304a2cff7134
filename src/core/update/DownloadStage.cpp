#include "core/update/DownloadStage.h"

#include "core/net/Http.h"
#include "core/release/Sha256.h"
#include "core/status/UpdateStatus.h"
#include "core/torrent/TorrentSession.h"
#include "core/trace/CallTrace.h"
#include "core/update/DownloadUnpacking.h"
#include "core/update/DownloadWatch.h"
#include "core/update/FreeSpaceCheck.h"
#include "platform/ExecutableVersion.h"
#include "platform/FileSystem.h"

namespace launcher {
namespace fs = std::filesystem;

void DownloadStage::PrepareWorkingPlace() {
    TRACE_FUNCTION();
    fs::path temp = run_.TempFolder();
    if (!platform::IsFolder(temp)) {
        std::error_code ec;
        fs::create_directories(temp, ec);
    }
}

bool DownloadStage::IsListedTorrent(const std::string& torrent, const fs::path& file) const {
    TRACE_FUNCTION();
    std::string relative = run_.Settings().PatchStoreUrl + torrent;
    const ReleaseFile* listed = run_.Release() ? run_.Release()->Find(relative) : nullptr;
    std::error_code ec;
    if (listed && listed->role == ReleaseRole::kTorrent && fs::file_size(file, ec) == listed->size && !ec &&
        FileSha256Hex(file) == listed->sha256) {
        return true;
    }
    platform::ClearReadOnlyAndDelete(file);
    return false;
}

void DownloadStage::DownloadUpdate() {
    TRACE_FUNCTION();
    run_.SetState(TORRENT_DOWNLOADING, -1);
    const LauncherSettings& settings = run_.Settings();
    const StageTimings& timings = run_.Timings();
    std::string store = settings.currentUpdateUrl + settings.PatchStoreUrl;
    std::vector<std::string> torrents;
    for (const std::string& name : run_.outdated)
        torrents.push_back(name + "." + run_.ChecksumText(name) + settings.TorrentExt);
    for (const std::string& name : run_.corrupted) torrents.push_back(name + settings.TorrentExt);
    // The torrents' piece hashes vouch for the packs' data, so each torrent
    // must be the one the signed release lists.
    timings.Timed("torrent files", [&] {
        for (const std::string& torrent : torrents) {
            run_.DownloadListedFile(store + torrent, run_.InTemp(torrent), ReleaseRole::kTorrent, kMaxTorrentFileBytes,
                                    "INTERNET_ERROR_MSG", "UPDATE_ERROR_MSG");
        }
    });
    timings.Timed("free space", [this] { CheckFreeSpace(run_); });
    timings.Timed("torrent session start", [this] { UploadTorrents(); });
    FollowWholeArchives();
    // A download that brings nothing is a server that does not answer: the
    // probe decides between giving up and asking the player, as for a question.
    const StallPolicy stall{run_.Options().downloadStallLimit, [this, &store] { return run_.RetryUnanswered(store); }};
    try {
        timings.Timed("download", [&] { WatchDownload(*run_.torrents, run_.Status(), timings, stall); });
    } catch (const DownloadStalled&) {
        run_.unpacking.reset();
        // The player chose Exit: the run ends as canceled, without a report.
        if (run_.RunCanceled()) return;
        throw;
    } catch (...) {
        // A cancel or a failed download ends the unpacking; what it wrote goes.
        run_.unpacking.reset();
        throw;
    }
    run_.unpacking->DownloadOver();
}

void DownloadStage::FollowWholeArchives() {
    TRACE_FUNCTION();
    const LauncherSettings& settings = run_.Settings();
    auto unpacking = std::make_unique<DownloadUnpacking>(*run_.torrents);
    for (const std::string& name : run_.corrupted) {
        // A whole pack left here by an earlier run cannot be told from one
        // cut short: only a file this pass writes and checks may stand there.
        // One that cannot go is left to the extraction, which reports it.
        if (!platform::ClearReadOnlyAndDelete(run_.InTemp(name + settings.PatchedExt))) continue;
        unpacking->Follow(run_.InTemp(name + settings.TorrentExt), run_.InTemp(name + settings.ZipExt),
                          run_.TempFolder());
    }
    run_.unpacking = std::move(unpacking);
}

void DownloadStage::UploadTorrents() {
    TRACE_FUNCTION();
    run_.Status().SetDownloadRate(0);
    run_.Status().SetSizeText({});
    // The old session and its status thread end before the new one starts,
    // and what followed the old session's downloads before that.
    run_.unpacking.reset();
    run_.torrents.reset();

    const LauncherSettings& settings = run_.Settings();
    TorrentOptions options = ReadTorrentOptions([&settings](const std::string& key) -> std::optional<std::string> {
        const auto found = settings.settingTexts.find(key);
        if (found == settings.settingTexts.end()) return std::nullopt;
        return found->second;
    });
    if (run_.Options().downloadRateLimit) options.downloadRateLimit = *run_.Options().downloadRateLimit;
    options.announceIp = settings.endpoints.seedServer;
    platform::FileVersion version = platform::ReadExecutableVersion(run_.Options().launcherExecutable);
    for (std::size_t i = 0; i < 4; ++i) options.version[i] = version.parts[i];
    options.seedServer = settings.SeedServer;
    options.currentUpdateUrl = settings.currentUpdateUrl;
    options.saveReport.isOn = [] { return DownloadReportEnabled(); };
    options.saveReport.turnOff = [] { SetDownloadReport(false); };
    run_.torrents = std::make_unique<TorrentSession>(std::move(options));
    TorrentSession& session = *run_.torrents;

    fs::path temp = run_.TempFolder();
    for (const std::string& name : run_.outdated) {
        session.AddTorrent(run_.InTemp(name + "." + run_.ChecksumText(name) + settings.TorrentExt), temp);
    }
    // In piece order, so that their archives unpack while they download.
    for (const std::string& name : run_.corrupted) {
        session.AddTorrent(run_.InTemp(name + settings.TorrentExt), temp, PieceOrder::kInOrder);
    }
    for (const std::string& name : run_.UsablePackNames()) {
        if (run_.outdated.count(name) || run_.corrupted.count(name)) continue;
        fs::path seeding = run_.InTemp(name + settings.TorrentExt);
        if (platform::Exists(seeding) && IsListedTorrent(name + settings.TorrentExt, seeding)) {
            session.AddTorrent(seeding, temp);
        }
    }
    session.StartStatusThread();
}

}  // namespace launcher
