#include "core/torrent/TorrentSession.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <set>

#include <libtorrent/add_torrent_params.hpp>
#include <libtorrent/alert.hpp>
#include <libtorrent/session_params.hpp>
#include <libtorrent/torrent_info.hpp>

#include "core/torrent/internal/TorrentReport.h"
#include "core/torrent/internal/TorrentSessionImpl.h"
#include "core/torrent/internal/TorrentSettings.h"
#include "core/trace/CallTrace.h"
#include "core/trace/ErrorReport.h"
#include "platform/FileSystem.h"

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
        auto info = std::make_shared<lt::torrent_info>(platform::Utf8Of(torrentPath), error);
        if (!error) {
            return info;
        }
        message = error.message();
    } catch (const std::exception& e) {
        message = e.what();
    }
    RaiseError(message + ": " + torrentPath.string(), -1);
}

// A version 2 torrent of one file may carry a pad file after it, filling its
// last piece; the pad is never written, so the file's own pieces still vouch
// for the file alone.
bool OnlyDataFileIsFirst(const lt::file_storage& files) {
    if (files.num_files() < 1 || files.pad_file_at(lt::file_index_t{0})) return false;
    for (const lt::file_index_t file : files.file_range()) {
        if (file != lt::file_index_t{0} && !files.pad_file_at(file)) return false;
    }
    return true;
}

// What the torrent puts on the disk: its pad files are never written.
std::uint64_t BytesWritten(const lt::file_storage& files) {
    std::uint64_t bytes = 0;
    for (const lt::file_index_t file : files.file_range()) {
        if (!files.pad_file_at(file)) bytes += static_cast<std::uint64_t>(files.file_size(file));
    }
    return bytes;
}

bool IsChecking(const lt::torrent_status& status) {
    return status.state == lt::torrent_status::checking_files ||
           status.state == lt::torrent_status::checking_resume_data || static_cast<int>(status.state) == 0;
}

// The file the library failed on, or the torrent's folder when the error
// concerns no single file.
std::string FailedPath(const lt::torrent_status& status) {
    TRACE_FUNCTION();
    const std::string folder = status.handle.status(lt::torrent_handle::query_save_path).save_path;
    auto info = status.handle.torrent_file();
    if (info && status.error_file >= lt::file_index_t{0} && status.error_file < info->files().end_file()) {
        return info->files().file_path(status.error_file, folder);
    }
    return folder;
}

// Moves the verified start over every piece that passed its hash check and
// is written whole. The library calls a piece passed as soon as its hash
// matches, which may be before its blocks reach the file (and a torrent whose
// pieces all passed a seed); such a piece stays in the download queue until
// they do. Two calls in all: each call waits its turn on the library's
// network thread, which a fast download keeps busy, and a reader that fell
// behind must not pay one call per piece. The queue is read after the
// pieces, so a piece seen passed and absent from the queue has left it
// written.
void AdvanceVerified(TorrentSession::Impl::Followed& followed) {
    TRACE_FUNCTION();
    const lt::torrent_status status = followed.handle.status(lt::torrent_handle::query_pieces);
    std::set<int> pending;
    for (const lt::partial_piece_info& piece : followed.handle.get_download_queue()) {
        pending.insert(static_cast<int>(piece.piece_index));
    }
    auto passed = [&](int piece) {
        return piece < status.pieces.size() && status.pieces.get_bit(lt::piece_index_t{piece});
    };
    while (passed(followed.verified) && pending.count(followed.verified) == 0) ++followed.verified;
    followed.checked = followed.verified;
    while (passed(followed.checked)) ++followed.checked;
}

TorrentProgress ProgressOf(const lt::torrent_status& status) {
    TRACE_FUNCTION();
    TorrentProgress progress;
    progress.done = static_cast<std::uint64_t>(status.total_done);
    progress.checking = IsChecking(status);
    if (status.errc) progress.fileError = status.errc.message() + ": " + FailedPath(status);
    return progress;
}

}  // namespace

// --- the public face --------------------------------------------------------

TorrentSession::TorrentSession(TorrentOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}

TorrentSession::~TorrentSession() = default;

bool TorrentSession::AddTorrent(const std::filesystem::path& torrentPath, const std::filesystem::path& savePath,
                                PieceOrder order) {
    return impl_->AddTorrent(torrentPath, savePath, order).is_valid();
}

void TorrentSession::RemoveTorrent(const std::filesystem::path& torrentPath) {
    TRACE_FUNCTION();
    impl_->StopFollowing(torrentPath);
    lt::torrent_handle handle = impl_->Find(torrentPath);
    if (handle.is_valid()) impl_->Native().remove_torrent(handle);
}

void TorrentSession::OnChangeUPnPOption(bool upnp) { impl_->OnChangeUPnPOption(upnp); }
void TorrentSession::OnChangeUploadOption(int bytesPerSecond) { impl_->OnChangeUploadOption(bytesPerSecond); }
void TorrentSession::OnChangeDownloadOption(int bytesPerSecond) { impl_->OnChangeDownloadOption(bytesPerSecond); }
void TorrentSession::StartStatusThread() { impl_->StartStatusThread(); }
std::size_t TorrentSession::AddedCount() const { return impl_->AddedCount(); }
TorrentTotals TorrentSession::Totals() const { return impl_->Totals(); }
void TorrentSession::WaitForChange(std::uint64_t seen, std::chrono::milliseconds timeout) const {
    impl_->WaitForChange(seen, timeout);
}
VerifiedStart TorrentSession::VerifiedStartOf(const std::filesystem::path& torrentPath,
                                              const std::filesystem::path& dataFile) const {
    return impl_->VerifiedStartOf(torrentPath, dataFile);
}

// --- the session ------------------------------------------------------------

TorrentSession::Impl::Impl(TorrentOptions options) : options_(std::move(options)) {
    TRACE_FUNCTION();
    lt::session_params params(ConstructionSettings(options_));
    session_ = std::make_unique<lt::session>(std::move(params));
    lt::settings_pack tuning = session_->get_settings();
    ApplyLauncherTuning(tuning, options_);
    session_->apply_settings(std::move(tuning));
    OnChangeUPnPOption(options_.upnp);
    OnChangeUploadOption(options_.uploadRateLimit);
    OnChangeDownloadOption(options_.downloadRateLimit);
    // State changes (a check done, a torrent finished or stopped on an error)
    // wake the status thread, so the worker need not wait for its next round.
    lt::settings_pack alerts;
    alerts.set_int(lt::settings_pack::alert_mask, lt::alert_category::status | lt::alert_category::error);
    session_->apply_settings(std::move(alerts));
    session_->set_alert_notify([this] { OnAlertQueued(); });
}

TorrentSession::Impl::~Impl() {
    TRACE_FUNCTION();
    StopStatusThread();
    session_->set_alert_notify({});
    session_.reset();
}

void TorrentSession::Impl::OnAlertQueued() {
    {
        std::lock_guard runLock(runMutex_);
        alertQueued_ = true;
    }
    runChanged_.notify_all();
}

lt::torrent_handle TorrentSession::Impl::AddTorrent(const std::filesystem::path& torrentPath,
                                                    const std::filesystem::path& savePath, PieceOrder order) {
    TRACE_FUNCTION();
    auto info = LoadTorrentFile(torrentPath);
    if (!options_.seedServer.empty()) {
        PointWebSeedsAt(*info, options_.seedServer, options_.currentUpdateUrl);
    }
    const std::uint64_t size = BytesWritten(info->files());
    Followed followed;
    followed.pieces = info->num_pieces();
    followed.pieceLength = static_cast<std::uint64_t>(info->piece_length());
    if (OnlyDataFileIsFirst(info->files())) {
        const lt::file_index_t first{0};
        followed.total = static_cast<std::uint64_t>(info->files().file_size(first));
        followed.dataFile = (savePath / platform::PathFromUtf8(info->files().file_path(first))).lexically_normal();
    }

    lt::add_torrent_params params;
    params.ti = std::move(info);
    params.save_path = platform::Utf8Of(savePath);
    params.flags |= lt::torrent_flags::duplicate_is_error;
    // Started at once: a torrent added paused waits for the library's queue
    // to start it, half a second that a small patch would spend doing nothing.
    // It stays in the queue, so the active-torrent limits still hold.
    params.flags &= ~lt::torrent_flags::paused;
    if (order == PieceOrder::kInOrder) params.flags |= lt::torrent_flags::sequential_download;
    lt::error_code error;
    lt::torrent_handle handle = session_->add_torrent(std::move(params), error);
    if (error || !handle.is_valid()) {
        // Not counting a torrent the session already has keeps the progress
        // honest.
        return {};
    }
    if (order == PieceOrder::kInOrder) {
        followed.handle = handle;
        std::lock_guard followedLock(followedMutex_);
        followed_[torrentPath] = followed;
    }
    std::lock_guard lock(mutex_);
    totalSize_ += size;
    ++addedCount_;
    return handle;
}

void TorrentSession::Impl::OnChangeUPnPOption(bool upnp) {
    TRACE_FUNCTION();
    if (upnp) {
        return;
    }
    lt::settings_pack pack;
    pack.set_bool(lt::settings_pack::enable_upnp, false);
    session_->apply_settings(std::move(pack));
}

void TorrentSession::Impl::OnChangeUploadOption(int bytesPerSecond) {
    TRACE_FUNCTION();
    lt::settings_pack pack;
    pack.set_int(lt::settings_pack::upload_rate_limit, bytesPerSecond < 0 ? 0 : bytesPerSecond);
    session_->apply_settings(std::move(pack));
}

void TorrentSession::Impl::OnChangeDownloadOption(int bytesPerSecond) {
    TRACE_FUNCTION();
    lt::settings_pack pack;
    pack.set_int(lt::settings_pack::download_rate_limit, bytesPerSecond < 0 ? 0 : bytesPerSecond);
    session_->apply_settings(std::move(pack));
}

void TorrentSession::Impl::StartStatusThread() {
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

void TorrentSession::Impl::StopStatusThread() {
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

std::vector<lt::torrent_status> TorrentSession::Impl::Statuses() const {
    TRACE_FUNCTION();
    return session_->get_torrent_status([](const lt::torrent_status&) { return true; }, {});
}

void TorrentSession::Impl::TorrentStatusLoop() {
    TRACE_FUNCTION();
    std::unique_lock runLock(runMutex_);
    bool afterChange = false;
    while (keepRunning_) {
        const auto start = std::chrono::steady_clock::now();
        runLock.unlock();
        RefreshTotals(Statuses(), afterChange);
        runLock.lock();
        runChanged_.wait_until(runLock, start + kStatusPeriod, [this] { return !keepRunning_ || alertQueued_; });
        if (!keepRunning_) break;
        afterChange = alertQueued_;
        alertQueued_ = false;
        runLock.unlock();
        if (afterChange) {
            // Taking the alerts is what lets the library call again on the
            // next one; their content is read from the statuses instead.
            std::vector<lt::alert*> taken;
            session_->pop_alerts(&taken);
        }
        if (options_.saveReport.IsOn()) WriteReport();
        runLock.lock();
    }
}

void TorrentSession::Impl::RefreshTotals(const std::vector<lt::torrent_status>& statuses, bool afterChange) {
    TRACE_FUNCTION();
    std::uint64_t done = 0;
    std::uint64_t payload = 0;
    bool finished = true;
    for (const auto& status : statuses) {
        done += static_cast<std::uint64_t>(status.total_done);
        payload += static_cast<std::uint64_t>(status.total_payload_download);
        finished = finished && status.is_finished;
    }
    const std::uint64_t rate = rate_.Add(std::chrono::steady_clock::now(), payload);
    {
        std::lock_guard lock(mutex_);
        downloaded_ = done;
        downloadRate_ = rate;
        allFinished_ = finished;
        if (afterChange) ++changes_;
    }
    if (afterChange) totalsChanged_.notify_all();
}

void TorrentSession::Impl::WaitForChange(std::uint64_t seen, std::chrono::milliseconds timeout) const {
    TRACE_FUNCTION();
    std::unique_lock lock(mutex_);
    totalsChanged_.wait_for(lock, timeout, [&] { return changes_ != seen; });
}

VerifiedStart TorrentSession::Impl::VerifiedStartOf(const std::filesystem::path& torrentPath,
                                                    const std::filesystem::path& dataFile) const {
    TRACE_FUNCTION();
    std::lock_guard lock(followedMutex_);
    const auto found = followed_.find(torrentPath);
    if (found == followed_.end()) return {};
    Followed& followed = found->second;
    // The pieces vouch for the torrent's own file and no other.
    if (followed.dataFile.empty() || followed.dataFile != dataFile.lexically_normal()) return {};
    try {
        if (followed.verified < followed.pieces) AdvanceVerified(followed);
    } catch (const std::exception&) {
        // A torrent the library dropped gets no further; the reader sees the
        // download end short.
    }
    auto bytesOf = [&](int pieces) {
        return std::min(static_cast<std::uint64_t>(pieces) * followed.pieceLength, followed.total);
    };
    return {bytesOf(followed.verified), bytesOf(std::max(followed.checked, followed.verified)), followed.total};
}

void TorrentSession::Impl::StopFollowing(const std::filesystem::path& torrentPath) {
    TRACE_FUNCTION();
    std::lock_guard lock(followedMutex_);
    followed_.erase(torrentPath);
}

std::size_t TorrentSession::Impl::AddedCount() const {
    std::lock_guard lock(mutex_);
    return addedCount_;
}

TorrentTotals TorrentSession::Impl::Totals() const {
    TRACE_FUNCTION();
    TorrentTotals totals;
    std::vector<lt::torrent_status> statuses = Statuses();
    totals.torrents.reserve(statuses.size());
    for (const lt::torrent_status& status : statuses) totals.torrents.push_back(ProgressOf(status));
    std::lock_guard lock(mutex_);
    totals.totalSize = totalSize_;
    totals.downloaded = downloaded_;
    totals.downloadRate = downloadRate_;
    totals.allFinished = allFinished_;
    totals.changes = changes_;
    return totals;
}

lt::torrent_handle TorrentSession::Impl::Find(const std::filesystem::path& torrentPath) const {
    TRACE_FUNCTION();
    lt::error_code error;
    lt::torrent_info info(platform::Utf8Of(torrentPath), error);
    if (error) return {};
    return session_->find_torrent(info.info_hashes().get_best());
}

void TorrentSession::Impl::WriteReport() {
    TRACE_FUNCTION();
    const std::string text = BuildTorrentReport(Statuses());
    if (!WriteTorrentReport(options_.reportFolder / kTorrentReportName, text)) {
        options_.saveReport.TurnOff();
    }
}

}  // namespace launcher
