/*
 * Keeps one ZipFollower per archive, keyed by its path, and passes the download's progress and end
 * on to them. Follow comes first, then DownloadOver, and Unpacked gives the result for each
 * archive.
 */
#include "core/update/DownloadUnpacking.h"

#include "core/patch/archive/ZipFollower.h"
#include "core/torrent/TorrentSession.h"
#include "core/trace/CallTrace.h"

namespace launcher {
namespace fs = std::filesystem;

DownloadUnpacking::DownloadUnpacking(const TorrentSession& session) : session_(session) {}

// Defined here because the header only declares ZipFollower, and unique_ptr needs the whole type
// to delete it.
DownloadUnpacking::~DownloadUnpacking() = default;

void DownloadUnpacking::Follow(const fs::path& torrent, const fs::path& archive, const fs::path& destination) {
    TRACE_FUNCTION();
    // The paths are copied since the follower keeps this callback after Follow returns; the
    // session is a reference and must outlive the followers.
    auto readable = [&session = session_, torrent, archive] {
        const VerifiedStart verified = session.VerifiedStartOf(torrent, archive);
        return ReadableStart{verified.bytes, verified.checked, verified.total};
    };
    followers_[archive] = std::make_unique<ZipFollower>(archive, destination, readable);
}

void DownloadUnpacking::DownloadOver() {
    TRACE_FUNCTION();
    for (auto& [archive, follower] : followers_) follower->DownloadOver();
}

void DownloadUnpacking::Finish() {
    TRACE_FUNCTION();
    for (auto& [archive, follower] : followers_) follower->Finish();
}

bool DownloadUnpacking::Unpacked(const fs::path& archive) {
    TRACE_FUNCTION();
    const auto follower = followers_.find(archive);
    // An archive never followed counts as not unpacked, which leaves it to the extraction.
    if (follower == followers_.end()) return false;
    return follower->second->Finish();
}

}  // namespace launcher
