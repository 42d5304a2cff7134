#include <string>
#include <thread>
#include <tuple>

#include <gtest/gtest.h>

#include "RangeFileServer.h"
#include "Swarm.h"
#include "core/status/UpdateStatus.h"
#include "core/torrent/TorrentSession.h"
#include "core/trace/ErrorReport.h"
#include "core/update/DownloadUnpacking.h"
#include "core/update/DownloadWatch.h"
#include "platform/Processes.h"
#include "support/TempDir.h"

namespace launcher {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::RandomBytes;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// A whole pack's archive on a web seed on 127.0.0.1, fetched in piece order
// while a follower unpacks it into the download's folder.
class DownloadUnpackingTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(Publish(RandomBytes(3 << 20, 5)));
        options.seedServer = "";  // the torrent's web seed as it is
        options.currentUpdateUrl = "http://unused.invalid/";
    }
    // The whole pack's archive and its torrent. Random bytes do not shrink:
    // the entry is stored, in the layout the publisher writes (sizes in the
    // local header).
    void Publish(std::string pack) {
        data = std::move(pack);
        WriteFile(dir / "work/pack.patched", data);
        fs::create_directories(seed);
        fs::remove(seed / "pack.zip");
        ASSERT_EQ(
            platform::RunProgram("/usr/bin/zip", {"-q", (seed / "pack.zip").string(), "pack.patched"}, dir / "work"),
            0);
        testing::MakeTorrent(seed, "pack.zip", torrent, {server.Url()});
    }
    TempDir dir;
    fs::path seed = dir / "seed";
    fs::path save = dir / "save";
    fs::path torrent = dir / "pack.torrent";
    std::string data;
    testing::RangeFileServer server{seed};
    TorrentOptions options = testing::LoopbackOptions();
    UpdateStatus status_;
};

class UnpackedWhileDownloading : public DownloadUnpackingTest,
                                 public ::testing::WithParamInterface<std::tuple<bool, testing::TorrentVersions>> {};

TEST_P(UnpackedWhileDownloading, ThePackComesOutWholeAndNeedsNoExtraction) {
    const auto [alreadyOnDisk, versions] = GetParam();  // on disk: an earlier run fetched it, only the check runs
    testing::MakeTorrent(seed, "pack.zip", torrent, {server.Url()}, versions);
    if (alreadyOnDisk) {
        fs::create_directories(save);
        fs::copy_file(seed / "pack.zip", save / "pack.zip");
    }
    TorrentSession session(options);
    ASSERT_TRUE(session.AddTorrent(torrent, save, PieceOrder::kInOrder));
    DownloadUnpacking unpacking(session);
    unpacking.Follow(torrent, save / "pack.zip", save);

    ASSERT_TRUE(testing::WatchDownloadWithin(session, status_, 20s));
    unpacking.DownloadOver();
    EXPECT_TRUE(unpacking.Unpacked(save / "pack.zip"));
    EXPECT_TRUE(ReadFile(save / "pack.patched") == data);
    const std::uint64_t size = fs::file_size(seed / "pack.zip");
    const VerifiedStart whole = session.VerifiedStartOf(torrent, save / "pack.zip");
    EXPECT_EQ(whole.bytes, size);
    EXPECT_EQ(whole.total, size);
    // The pieces vouch for the torrent's own file only.
    EXPECT_EQ(session.VerifiedStartOf(torrent, save / "other.zip").total, 0u);
}

std::string FollowedName(const ::testing::TestParamInfo<UnpackedWhileDownloading::ParamType>& info) {
    const bool onDisk = std::get<0>(info.param);
    const bool hybrid = std::get<1>(info.param) == testing::TorrentVersions::kHybrid;
    return std::string(onDisk ? "DiskOfAnEarlierRun" : "WebSeed") + (hybrid ? "Hybrid" : "SecondVersionOnly");
}

INSTANTIATE_TEST_SUITE_P(From, UnpackedWhileDownloading,
                         ::testing::Combine(::testing::Bool(), ::testing::Values(testing::TorrentVersions::kHybrid,
                                                                                 testing::TorrentVersions::kSecondOnly)),
                         FollowedName);

// Pieces of a torrent of several files span them, so they vouch for none of
// the files alone: such a torrent is not followed, whichever versions it
// carries (the second pads each file to a whole piece). A followed torrent
// has its total from the moment it is added.
TEST_F(DownloadUnpackingTest, TorrentOfSeveralFilesIsNotFollowed) {
    WriteFile(seed / "two/a.zip", RandomBytes(100000, 6));
    WriteFile(seed / "two/b.zip", RandomBytes(70000, 7));
    for (const auto versions : {testing::TorrentVersions::kHybrid, testing::TorrentVersions::kSecondOnly}) {
        const fs::path two = dir / (versions == testing::TorrentVersions::kHybrid ? "hybrid.torrent" : "v2.torrent");
        const fs::path folder = dir / (versions == testing::TorrentVersions::kHybrid ? "hybrid" : "v2");
        testing::MakeTorrent(seed, "two", two, {}, versions);
        TorrentSession session(options);
        ASSERT_TRUE(session.AddTorrent(two, folder, PieceOrder::kInOrder));
        EXPECT_EQ(session.VerifiedStartOf(two, folder / "two/a.zip").total, 0u);
        EXPECT_EQ(session.VerifiedStartOf(two, folder / "two/b.zip").total, 0u);
    }
}

TEST_F(DownloadUnpackingTest, TorrentFetchedInTheUsualOrderIsNotFollowed) {
    TorrentSession session(options);
    ASSERT_TRUE(session.AddTorrent(torrent, save));
    ASSERT_TRUE(testing::WatchDownloadWithin(session, status_, 20s));
    EXPECT_EQ(session.VerifiedStartOf(torrent, save / "pack.zip").bytes, 0u);
}

// A cancel in the middle of the download: the half-unpacked pack goes with
// the unpacking, so nothing of it can pass for a finished one.
TEST_F(DownloadUnpackingTest, CancelMidwayLeavesNoUnpackedFile) {
    // Larger than the web seed's first request, so that the first half comes.
    ASSERT_NO_FATAL_FAILURE(Publish(RandomBytes(40 << 20, 6)));
    const std::uint64_t size = fs::file_size(seed / "pack.zip");
    fs::resize_file(seed / "pack.zip", size / 2);  // the mirror has only the first half
    TorrentSession session(options);
    ASSERT_TRUE(session.AddTorrent(torrent, save, PieceOrder::kInOrder));
    auto unpacking = std::make_unique<DownloadUnpacking>(session);
    unpacking->Follow(torrent, save / "pack.zip", save);
    std::thread canceler([&] {
        testing::WaitUntil(
            [&] { return fs::exists(save / "pack.patched") && fs::file_size(save / "pack.patched") > 0; }, 10s);
        status_.SetCancel(true);
    });
    EXPECT_THROW(WatchDownload(session, status_), UpdateCanceled);
    canceler.join();
    EXPECT_TRUE(fs::exists(save / "pack.patched"));
    EXPECT_LT(session.VerifiedStartOf(torrent, save / "pack.zip").bytes, size);
    unpacking.reset();
    EXPECT_FALSE(fs::exists(save / "pack.patched"));
}

}  // namespace
}  // namespace launcher
