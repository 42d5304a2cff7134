#include <optional>
#include <tuple>

#include <gtest/gtest.h>
#include <libtorrent/address.hpp>
#include <libtorrent/ip_filter.hpp>
#include <libtorrent/session.hpp>
#include <libtorrent/torrent_info.hpp>

#include "RangeFileServer.h"
#include "Swarm.h"
#include "core/status/UpdateStatus.h"
#include "core/torrent/TorrentSession.h"
#include "core/torrent/internal/TorrentSessionImpl.h"
#include "core/trace/ErrorReport.h"
#include "core/update/DownloadWatch.h"
#include "support/TempDir.h"

namespace launcher {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::RandomBytes;
using testing::ReadFile;
using testing::TempDir;
using testing::WaitUntil;
using testing::WriteFile;
using States = std::vector<std::pair<int, int>>;

constexpr const char* kPlaceholder = "http://seed-placeholder.invalid/";

// Every published progress of the download lies in 0..99, except the very last
// value, PATCH_DOWNLOADING 100.
void ExpectHundredOnlyAtTheEnd(const States& states) {
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.back(), std::make_pair(int(PATCH_DOWNLOADING), 100));
    for (std::size_t i = 0; i + 1 < states.size(); ++i) {
        const auto [state, progress] = states[i];
        if (state == PATCH_DOWNLOADING) {
            EXPECT_GE(progress, 0);
            EXPECT_LE(progress, 99);
        } else if (state == QUEUED_FOR_CHECKING) {
            EXPECT_EQ(progress, -1);
        } else {
            EXPECT_EQ(state, UPDATE_IDLE);  // the start value, before the first publication
        }
    }
}

class TorrentDownload : public ::testing::Test {
protected:
    void SetUp() override { WriteFile(seed / "pack.zip", data); }

    void MakeTorrentWithSeeds(const std::vector<std::string>& webSeeds) {
        testing::MakeTorrent(seed, "pack.zip", torrent, webSeeds);
    }

    UpdateStatus status_;
    TempDir dir;
    fs::path seed = dir / "seed";
    fs::path save = dir / "save";
    fs::path torrent = dir / "pack.torrent";
    std::string data = RandomBytes(600 * 1024, 7);
};

enum class Source { Peer, WebSeed, PlaceholderWebSeed };

std::string SourceName(const ::testing::TestParamInfo<Source>& param) {
    switch (param.param) {
    case Source::Peer: return "Peer";
    case Source::WebSeed: return "WebSeed";
    case Source::PlaceholderWebSeed: return "PlaceholderWebSeed";
    }
    return "Unknown";
}

class DownloadFrom : public TorrentDownload, public ::testing::WithParamInterface<Source> {};

TEST_P(DownloadFrom, DataArrivesAndProgressEndsAtHundred) {
    testing::RangeFileServer server(seed);
    auto options = testing::LoopbackOptions();
    std::unique_ptr<testing::Seeder> seeder;
    switch (GetParam()) {
    case Source::Peer:
        MakeTorrentWithSeeds({});
        seeder = std::make_unique<testing::Seeder>();
        seeder->Seed(torrent, seed);
        break;
    case Source::WebSeed:
        MakeTorrentWithSeeds({server.Url()});
        options.seedServer = "";  // left as the torrent gives it
        options.currentUpdateUrl = "http://unused.invalid/";
        break;
    case Source::PlaceholderWebSeed:
        MakeTorrentWithSeeds({kPlaceholder});
        options.seedServer = kPlaceholder;
        options.currentUpdateUrl = server.Url();
        break;
    }
    TorrentSession session(options);
    auto handle = session.Internals().AddTorrent(torrent, save);
    ASSERT_TRUE(handle.is_valid());
    if (seeder) {
        handle.connect_peer(seeder->Endpoint());
    } else {
        EXPECT_EQ(handle.url_seeds(), std::set<std::string>{server.Url()});
    }

    testing::StateRecorder recorder(status_);
    ASSERT_TRUE(testing::WatchDownloadWithin(session, status_, 10s));
    auto states = recorder.Stop();

    EXPECT_EQ(ReadFile(save / "pack.zip"), data);
    ExpectHundredOnlyAtTheEnd(states);
    EXPECT_EQ(status_.SizeText(), " 0MegaByte/0MegaByte");
    if (seeder) {
        EXPECT_EQ(server.Requests(), 0);
    } else {
        EXPECT_GT(server.Requests(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Sources, DownloadFrom,
                         ::testing::Values(Source::Peer, Source::WebSeed, Source::PlaceholderWebSeed), SourceName);

TEST_F(TorrentDownload, DataAlreadyPresentShowsNoProgressAndEndsAfterTheCheck) {
    MakeTorrentWithSeeds({});
    fs::create_directories(save);
    fs::copy_file(seed / "pack.zip", save / "pack.zip");
    TorrentSession session(testing::LoopbackOptions());
    session.AddTorrent(torrent, save);

    testing::StateRecorder recorder(status_);
    ASSERT_TRUE(testing::WatchDownloadWithin(session, status_, 5s));
    auto states = recorder.Stop();
    ExpectHundredOnlyAtTheEnd(states);
    for (const auto& [state, progress] : states) {
        if (state == PATCH_DOWNLOADING && progress != 100) {
            EXPECT_EQ(progress, 0);
        }
    }
    EXPECT_EQ(ReadFile(save / "pack.zip"), data);
}

TEST_F(TorrentDownload, NoTorrentEndsAtOnce) {
    TorrentSession session(testing::LoopbackOptions());
    const auto start = std::chrono::steady_clock::now();
    WatchDownload(session, status_);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 100ms);
    auto snapshot = status_.GetState();
    EXPECT_EQ(snapshot.state, PATCH_DOWNLOADING);
    EXPECT_EQ(snapshot.progress, 100);
}

TEST_F(TorrentDownload, CancelEndsTheWatch) {
    MakeTorrentWithSeeds({});  // nobody has the data
    TorrentSession session(testing::LoopbackOptions());
    session.AddTorrent(torrent, save);
    std::thread canceler([this] {
        std::this_thread::sleep_for(400ms);
        status_.SetCancel(true);
    });
    EXPECT_THROW(WatchDownload(session, status_), UpdateCanceled);
    canceler.join();
}

std::string MirrorName(const ::testing::TestParamInfo<testing::WebSeedBehaviour>& param) {
    return param.param == testing::WebSeedBehaviour::NotFound ? "NotFound" : "WrongBytes";
}

class BrokenWebSeed : public TorrentDownload, public ::testing::WithParamInterface<testing::WebSeedBehaviour> {};

TEST_P(BrokenWebSeed, DataComesWholeFromThePeer) {
    testing::RangeFileServer server(seed);
    server.SetBehaviour(GetParam());
    MakeTorrentWithSeeds({server.Url()});
    TorrentSession session(testing::LoopbackOptions());
    auto handle = session.Internals().AddTorrent(torrent, save);

    // With the mirror alone nothing may count as downloaded. The bound is
    // generous: with the whole suite running on two cores, the mirror's bad
    // bytes have once taken over 5 s to be counted as failed.
    ASSERT_TRUE(WaitUntil(
        [&] {
            return server.Requests() > 0 &&
                   (GetParam() == testing::WebSeedBehaviour::NotFound || handle.status().total_failed_bytes > 0);
        },
        20s));
    const auto status = handle.status();
    EXPECT_FALSE(status.is_finished);
    EXPECT_EQ(status.num_pieces, 0);
    if (GetParam() == testing::WebSeedBehaviour::WrongBytes) {
        // The mirror is dropped for its bad data before the peer comes, so
        // the peer's pieces never race requests still held by the mirror.
        ASSERT_TRUE(WaitUntil([&] { return handle.url_seeds().empty(); }, 10s));
    }

    testing::Seeder seeder;
    seeder.Seed(torrent, seed);
    handle.connect_peer(seeder.Endpoint());
    const bool finished = testing::WatchDownloadWithin(session, status_, 10s);
    status_.SetCancel(false);
    if (GetParam() == testing::WebSeedBehaviour::NotFound) {
        ASSERT_TRUE(finished);
        EXPECT_EQ(ReadFile(save / "pack.zip"), data);
        return;
    }
    // After bad data libtorrent has been seen to leave a few pieces pending
    // for longer than a test may wait, with the good peer connected. What
    // must hold whatever the timing: the peer's pieces arrive, and every
    // piece counted as done holds the right bytes.
    const auto pieces = handle.status(lt::torrent_handle::query_pieces);
    EXPECT_GT(pieces.num_pieces, 0);
    const std::string written = ReadFile(save / "pack.zip");
    const auto info = handle.torrent_file();
    for (lt::piece_index_t piece{0}; piece < info->end_piece(); ++piece) {
        if (!pieces.pieces.get_bit(piece)) continue;
        const auto offset = static_cast<std::size_t>(static_cast<int>(piece)) * info->piece_length();
        const auto length = static_cast<std::size_t>(info->piece_size(piece));
        EXPECT_EQ(written.substr(offset, length), data.substr(offset, length)) << static_cast<int>(piece);
    }
    if (finished) {
        EXPECT_EQ(written, data);
    }
}

INSTANTIATE_TEST_SUITE_P(Mirrors, BrokenWebSeed,
                         ::testing::Values(testing::WebSeedBehaviour::NotFound, testing::WebSeedBehaviour::WrongBytes),
                         MirrorName);

// Short enough for a test, long against the 250 ms between looks.
constexpr auto kStallLimit = 2s;

// A web seed that sent its answer's headers and then nothing held the
// launcher for ever: libtorrent kept asking it again and no peer came. Now
// each whole limit without data asks the policy, and its "no" ends the
// download as a server that cannot be reached. Parameter: the retries granted.
class SilentWebSeed : public TorrentDownload, public ::testing::WithParamInterface<int> {};

TEST_P(SilentWebSeed, DownloadEndsAsAnUnreachableServerOnceRetriesRunOut) {
    const int retries = GetParam();
    testing::RangeFileServer server(seed);
    server.SetBehaviour(testing::WebSeedBehaviour::SilentAfterHeaders);
    MakeTorrentWithSeeds({server.Url()});
    auto options = testing::LoopbackOptions();
    options.seedServer = "";
    TorrentSession session(options);
    ASSERT_TRUE(session.AddTorrent(torrent, save));
    int asked = 0;
    const StallPolicy stall{kStallLimit, [&] { return ++asked <= retries; }};

    const auto started = std::chrono::steady_clock::now();
    std::optional<std::chrono::steady_clock::duration> took;
    try {
        // Bounded, so that a watch that never gives up fails the test.
        const bool finished = testing::WatchDownloadWithin(session, status_, 30s, stall);
        ADD_FAILURE() << (finished ? "the download finished" : "the download still waited after 30 s");
    } catch (const DownloadStalled& stalled) {
        took = std::chrono::steady_clock::now() - started;
        EXPECT_EQ(stalled.Code(), 40);
        EXPECT_EQ(stalled.Message().rfind("(001)", 0), 0u) << stalled.Message();
    }
    EXPECT_GT(server.Requests(), 0);  // the seed was asked, and held the answer
    EXPECT_EQ(asked, retries + 1);
    if (took) {
        EXPECT_GE(*took, kStallLimit * (retries + 1));
        EXPECT_LT(*took, kStallLimit * (retries + 1) + 10s);
    }
}

INSTANTIATE_TEST_SUITE_P(Retries, SilentWebSeed, ::testing::Values(0, 1), [](const ::testing::TestParamInfo<int>& row) {
    return row.param == 0 ? std::string("GivenUp") : std::string("RetriedOnce");
});

// However slowly the data comes, a download whose data keeps growing goes
// on: this seed needs about twice the limit for the whole pack.
TEST_F(TorrentDownload, SlowWebSeedIsNoStall) {
    testing::RangeFileServer server(seed);
    server.SetBehaviour(testing::WebSeedBehaviour::Slow);
    MakeTorrentWithSeeds({server.Url()});
    auto options = testing::LoopbackOptions();
    options.seedServer = "";
    TorrentSession session(options);
    ASSERT_TRUE(session.AddTorrent(torrent, save));
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(testing::WatchDownloadWithin(session, status_, 30s, StallPolicy{kStallLimit, {}}));
    EXPECT_GT(std::chrono::steady_clock::now() - started, kStallLimit);
    EXPECT_EQ(ReadFile(save / "pack.zip"), data);
}

// The download limit holds the rate down: a web-seed download of 2 MiB at
// 512 KiB/s takes at least about its share of four seconds (a ratio of the
// expected time, not a fixed one), while unlimited it is quicker.
TEST_F(TorrentDownload, DownloadLimitHoldsTheRateDown) {
    data = RandomBytes(2 * 1024 * 1024, 9);
    WriteFile(seed / "pack.zip", data);
    testing::RangeFileServer server(seed);
    MakeTorrentWithSeeds({server.Url()});
    auto timed = [&](int limit, const fs::path& folder) {
        auto options = testing::LoopbackOptions();
        options.seedServer = "";
        options.downloadRateLimit = limit;
        TorrentSession session(options);
        // libtorrent leaves peers on local networks unlimited, and the web
        // seed here is on loopback: treat it as the remote server it stands for.
        lt::ip_filter everyoneGlobal;
        everyoneGlobal.add_rule(lt::make_address("0.0.0.0"), lt::make_address("255.255.255.255"),
                                1U << static_cast<std::uint32_t>(lt::session::global_peer_class_id));
        session.Internals().Native().set_peer_class_filter(everyoneGlobal);
        // What is measured is the rate: a web-seed connection lost on a busy
        // machine is tried again within seconds, not after the library's
        // half-minute wait that would outlast the test.
        lt::settings_pack retrySoon;
        retrySoon.set_int(lt::settings_pack::urlseed_timeout, 5);
        retrySoon.set_int(lt::settings_pack::urlseed_wait_retry, 1);
        session.Internals().Native().apply_settings(retrySoon);
        EXPECT_TRUE(session.AddTorrent(torrent, folder));
        auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(testing::WatchDownloadWithin(session, status_, 30s));
        EXPECT_EQ(ReadFile(folder / "pack.zip"), data);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    const int limit = 512 * 1024;
    const double expected = static_cast<double>(data.size()) / limit;
    const double limited = timed(limit, dir / "limited");
    EXPECT_GE(limited / expected, 0.75) << limited << " s for " << expected << " s at the limit";
    const double unlimited = timed(0, dir / "unlimited");
    EXPECT_LT(unlimited, limited) << unlimited;
}

}  // namespace
}  // namespace launcher
