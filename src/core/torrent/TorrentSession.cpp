#include "core/torrent/TorrentSession.h"

#include <chrono>
#include <exception>

#include <libtorrent/add_torrent_params.hpp>
#include <libtorrent/session_params.hpp>
#include <libtorrent/torrent_info.hpp>

#include "core/status/UpdateStatus.h"
#include "core/torrent/TorrentReport.h"
#include "core/torrent/TorrentSettings.h"
#include "core/trace/CallTrace.h"
#include "core/trace/ErrorReport.h"

namespace launcher {
namespace {

constexpr auto kStatusPeriod = std::chrono::milliseconds(250);

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    TRACE_FUNCTION();
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// Torrents are built with a placeholder web-seed address; the data is fetched
// from the update server the player uses. The seeds are rewritten before the
// torrent joins the session, so the placeholder is never contacted.
void PointWebSeedsAt(lt::torrent_info& info, const std::string& seedServer, const std::string& updateUrl) {
    TRACE_FUNCTION();
    std::vector<lt::web_seed_entry> seeds = info.web_seeds();
    for (auto& seed : seeds) {
        seed.url = ReplaceAll(seed.url, seedServer, updateUrl);
    }
    info.set_web_seeds(std::move(seeds));
}

std::shared_ptr<lt::torrent_info> LoadTorrentFile(const std::filesystem::path& torrentPath) {
    TRACE_FUNCTION();
    std::string message;
    try {
        lt::error_code error;
        auto info = std::make_shared<lt::torrent_info>(torrentPath.string(), error);
        if (!error) {
            return info;
        }
        message = error.message();
    } catch (const std::exception& e) {
        message = e.what();
    }
    RaiseError(message + ": " + torrentPath.string(), -1);
}

}  // namespace

TorrentSession::TorrentSession(TorrentOptions options) : options_(std::move(options)) {
    TRACE_FUNCTION();
    updateStatus().SetDownloadRate(0);
    updateStatus().SetSizeText({});
    lt::session_params params(ConstructionSettings(options_));
    session_ = std::make_unique<lt::session>(std::move(params));
    lt::settings_pack tuning = session_->get_settings();
    ApplyLauncherTuning(tuning, options_);
    session_->apply_settings(std::move(tuning));
    OnChangeUPnPOption(options_.upnp);
    OnChangeUploadOption(options_.uploadRateLimit);
}

TorrentSession::~TorrentSession() {
    TRACE_FUNCTION();
    StopStatusThread();
    session_.reset();
}

lt::torrent_handle TorrentSession::AddTorrent(const std::filesystem::path& torrentPath,
                                              const std::filesystem::path& savePath) {
    TRACE_FUNCTION();
    auto info = LoadTorrentFile(torrentPath);
    if (!options_.seedServer.empty()) {
        PointWebSeedsAt(*info, options_.seedServer, options_.currentUpdateUrl);
    }
    const auto size = static_cast<std::uint64_t>(info->total_size());

    lt::add_torrent_params params;
    params.ti = std::move(info);
    params.save_path = savePath.string();
    params.flags |= lt::torrent_flags::duplicate_is_error;
    lt::error_code error;
    lt::torrent_handle handle = session_->add_torrent(std::move(params), error);
    if (error || !handle.is_valid()) {
        // Not counting a torrent the session already has keeps the progress
        // honest.
        return {};
    }
    std::lock_guard lock(mutex_);
    totalSize_ += size;
    ++addedCount_;
    return handle;
}

void TorrentSession::OnChangeUPnPOption(bool upnp) {
    TRACE_FUNCTION();
    if (upnp) {
        return;
    }
    lt::settings_pack pack;
    pack.set_bool(lt::settings_pack::enable_upnp, false);
    session_->apply_settings(std::move(pack));
}

void TorrentSession::OnChangeUploadOption(int bytesPerSecond) {
    TRACE_FUNCTION();
    lt::settings_pack pack;
    pack.set_int(lt::settings_pack::upload_rate_limit, bytesPerSecond < 0 ? 0 : bytesPerSecond);
    session_->apply_settings(std::move(pack));
}

void TorrentSession::StartStatusThread() {
    TRACE_FUNCTION();
    std::lock_guard runLock(runMutex_);
    if (statusThread_.joinable()) {
        return;
    }
    {
        std::lock_guard lock(mutex_);
        allFinished_ = false;
        downloaded_ = 0;
    }
    keepRunning_ = true;
    statusThread_ = std::thread([this] { TorrentStatusLoop(); });
}

void TorrentSession::StopStatusThread() {
    TRACE_FUNCTION();
    {
        std::lock_guard runLock(runMutex_);
        keepRunning_ = false;
    }
    runChanged_.notify_all();
    if (statusThread_.joinable()) {
        statusThread_.join();
    }
}

std::vector<lt::torrent_status> TorrentSession::Statuses() const {
    TRACE_FUNCTION();
    return session_->get_torrent_status([](const lt::torrent_status&) { return true; }, {});
}

void TorrentSession::TorrentStatusLoop() {
    TRACE_FUNCTION();
    std::unique_lock runLock(runMutex_);
    while (keepRunning_) {
        const auto start = std::chrono::steady_clock::now();
        runLock.unlock();
        RefreshTotals(Statuses());
        runLock.lock();
        if (runChanged_.wait_until(runLock, start + kStatusPeriod, [this] { return !keepRunning_; })) {
            break;
        }
        if (options_.saveReport.IsOn()) {
            runLock.unlock();
            WriteReport();
            runLock.lock();
        }
    }
}

void TorrentSession::RefreshTotals(const std::vector<lt::torrent_status>& statuses) {
    TRACE_FUNCTION();
    std::uint64_t rate = 0;
    std::uint64_t done = 0;
    bool finished = true;
    for (const auto& status : statuses) {
        rate += static_cast<std::uint64_t>(status.download_rate);
        done += static_cast<std::uint64_t>(status.total_done);
        finished = finished && status.is_finished;
    }
    {
        std::lock_guard lock(mutex_);
        downloaded_ = done;
        allFinished_ = finished;
    }
    updateStatus().SetDownloadRate(rate);
}

void TorrentSession::WriteReport() {
    TRACE_FUNCTION();
    const std::string text = BuildTorrentReport(Statuses());
    if (!WriteTorrentReport(options_.reportFolder / kTorrentReportName, text)) {
        options_.saveReport.TurnOff();
    }
}

}  // namespace launcher
