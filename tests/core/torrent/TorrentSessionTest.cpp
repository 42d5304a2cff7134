/*
 * Runs real TorrentSession objects on the loopback address, with torrents made in a temporary
 * folder. Data reaches a session in two ways: it already lies in the save folder, so the check
 * alone finishes the torrent, or a Seeder sends it after an explicit connect_peer. The session
 * works on threads of its own, so tests wait for a condition with a time limit before they look at
 * files or handles. Later tests read the report file, replace sessions, and use a hand-written
 * torrent and blocked save folders to see where data may land.
 */
#include <algorithm>
#include <atomic>
#include <functional>
#include <sstream>

#include <gtest/gtest.h>
#include <libtorrent/bencode.hpp>
#include <libtorrent/entry.hpp>
#include <libtorrent/fingerprint.hpp>
#include <libtorrent/hasher.hpp>
#include <libtorrent/torrent_info.hpp>

#include "Swarm.h"
#include "core/status/UpdateStatus.h"
#include "core/torrent/TorrentSession.h"
#include "core/torrent/internal/TorrentReport.h"
#include "core/torrent/internal/TorrentSessionImpl.h"
#include "core/trace/ErrorReport.h"
#include "support/TempDir.h"

namespace launcher {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::MakeTorrent;
using testing::RandomBytes;
using testing::ReadFile;
using testing::Seeder;
using testing::TempDir;
using testing::WaitUntil;
using testing::WriteFile;

class TorrentSessionTest : public ::testing::Test {
protected:
    // A torrent of one file of `size` bytes, its data in `seed`.
    fs::path MakePack(const std::string& name, std::size_t size) {
        // The size is also the seed of the random bytes: the same size gives the same content, so
        // a test that needs packs with different data must give them different sizes.
        WriteFile(seed / name, RandomBytes(size, static_cast<unsigned>(size)));
        auto file = dir / (name + ".torrent");
        MakeTorrent(seed, name, file);
        return file;
    }

    UpdateStatus status_;
    // The folder must be declared before the two paths below, because members are initialised in
    // this order and both paths are built from it.
    TempDir dir;
    fs::path seed = dir / "seed";
    fs::path save = dir / "save";
};

TEST_F(TorrentSessionTest, SessionRunsWithTheLauncherTuning) {
    auto options = testing::LoopbackOptions();
    options.userAgent = "Client";
    options.uploadRateLimit = 51200;
    TorrentSession session(options);
    const auto settings = session.Internals().Native().get_settings();
    using sp = lt::settings_pack;
    EXPECT_EQ(settings.get_int(sp::outgoing_port), options.outgoingPort);
    // The fingerprint is built by the same library function, so the test fixes the two letters and
    // four version numbers without spelling out the encoded text.
    EXPECT_EQ(settings.get_str(sp::peer_fingerprint), lt::generate_fingerprint("OO", 1, 2, 3, 4));
    EXPECT_EQ(settings.get_str(sp::user_agent), "Client");
    EXPECT_EQ(settings.get_int(sp::active_downloads), 2500);
    EXPECT_EQ(settings.get_int(sp::active_seeds), 50);
    EXPECT_EQ(settings.get_str(sp::announce_ip), "127.0.0.1");
    EXPECT_TRUE(settings.get_bool(sp::allow_multiple_connections_per_ip));
    EXPECT_FALSE(settings.get_bool(sp::rate_limit_ip_overhead));
    EXPECT_EQ(settings.get_int(sp::connections_limit), 2048);
    EXPECT_EQ(settings.get_int(sp::unchoke_slots_limit), 16);
    EXPECT_EQ(settings.get_int(sp::max_queued_disk_bytes), 32 * 1024 * 1024);
    EXPECT_EQ(settings.get_int(sp::hashing_threads), 1);
    EXPECT_EQ(settings.get_str(sp::listen_interfaces), "127.0.0.1:0");
    EXPECT_FALSE(settings.get_bool(sp::enable_dht));
    EXPECT_FALSE(settings.get_bool(sp::enable_lsd));
    EXPECT_FALSE(settings.get_bool(sp::enable_natpmp));
    EXPECT_FALSE(settings.get_bool(sp::enable_upnp));
    EXPECT_EQ(settings.get_int(sp::upload_rate_limit), 51200);

    // The limit can also change while the session runs. A negative value is stored as 0, which
    // libtorrent takes as no limit, and it must replace the 51200 set at the start.
    session.OnChangeUploadOption(-5);
    EXPECT_EQ(session.Internals().Native().get_settings().get_int(sp::upload_rate_limit), 0);
}

TEST_F(TorrentSessionTest, FileThatIsNoTorrentRaisesWithItsPath) {
    WriteFile(dir / "text.torrent", "this is not bencoded");
    WriteFile(dir / "empty.torrent", "");
    // This one is valid bencoding, a list of the integers 1 and 2, but a torrent has to be a
    // dictionary. It gets past a check of the syntax alone, unlike the plain text above.
    WriteFile(dir / "list.torrent", "li1ei2ee");
    TorrentSession session(testing::LoopbackOptions());
    for (const char* name : {"text.torrent", "empty.torrent", "list.torrent", "missing.torrent"}) {
        SCOPED_TRACE(name);
        // A report keeps the code of its first error, so every file gets a fresh one. An untouched
        // report also has code -1, which is why the path in the text is checked too.
        ErrorReport report;
        const auto path = dir / name;
        EXPECT_THROW(ReportingErrors(report, [&] { session.AddTorrent(path, save); }), LauncherError);
        EXPECT_EQ(report.Code(), -1);
        EXPECT_NE(report.Text().find(": " + path.string()), std::string::npos) << report.Text();
    }
    EXPECT_EQ(session.AddedCount(), 0u);
    EXPECT_EQ(session.Totals().totalSize, 0u);
}

TEST_F(TorrentSessionTest, TotalCountsOnlyTorrentsTheSessionTook) {
    auto first = MakePack("first.zip", 40000);
    auto second = MakePack("second.zip", 70000);
    TorrentSession session(testing::LoopbackOptions());
    EXPECT_TRUE(session.AddTorrent(first, save));
    EXPECT_TRUE(session.AddTorrent(second, save));
    EXPECT_FALSE(session.AddTorrent(first, save));  // already there
    EXPECT_EQ(session.AddedCount(), 2u);
    // 40000 + 70000 = 110000. Had the refused duplicate been counted, the total would be 150000.
    EXPECT_EQ(session.Totals().totalSize, 110000u);
}

TEST_F(TorrentSessionTest, RemovedTorrentIsNoLongerOfferedAndItsDataStays) {
    auto pack = MakePack("pack.zip", 40000);
    TorrentSession session(testing::LoopbackOptions());
    // The torrent is added on top of the seed folder, where its data already lies, so there is a
    // real file that the removal could wrongly delete.
    ASSERT_TRUE(session.AddTorrent(pack, seed));
    ASSERT_TRUE(session.Internals().Find(pack).is_valid());
    session.RemoveTorrent(pack);
    // Removal is completed by the library in the background, so the lookup is polled instead of
    // being checked once.
    EXPECT_TRUE(WaitUntil([&] { return !session.Internals().Find(pack).is_valid(); }, 5s));
    EXPECT_TRUE(fs::exists(seed / "pack.zip"));
    session.RemoveTorrent(dir / "missing.torrent");  // nothing to remove: no harm
}

// The waiter hears the check end and the torrent finish from the session,
// not from its own timeout, which here is far longer than the whole test.
TEST_F(TorrentSessionTest, WaitForChangeReturnsWhenATorrentFinishes) {
    auto pack = MakePack("pack.zip", 300000);
    TorrentSession session(testing::LoopbackOptions());
    ASSERT_TRUE(session.AddTorrent(pack, seed));
    session.StartStatusThread();
    const auto start = std::chrono::steady_clock::now();
    TorrentTotals totals = session.Totals();
    while (!totals.allFinished && std::chrono::steady_clock::now() - start < 60s) {
        // The change count comes from the same snapshot that said the torrents were unfinished, so
        // the wait is for news after that snapshot. If a wake-up were missed, this call would last
        // its full 60 s and the 30 s check below would fail.
        session.WaitForChange(totals.changes, 60s);
        totals = session.Totals();
    }
    EXPECT_TRUE(totals.allFinished);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
    // Nothing is transferred here: bytes that the check finds on disk count as downloaded.
    EXPECT_EQ(totals.downloaded, 300000u);
}

// --- The report file --------------------------------------------------------

std::vector<std::string> Lines(const std::string& text) {
    // Blank lines are kept as empty strings, but the newline at the end of the text adds no extra
    // line. The line count in the report test depends on this.
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

// Stands in for the user's report setting. The callbacks hold a pointer to this object, so it must
// stay where it is and outlive the session that uses them; tests declare it before the session for
// that reason. The flag is atomic because the status thread may clear it while the test reads it.
struct ReportSwitch {
    std::atomic<bool> on{true};
    DownloadReportSwitch Get() {
        return {[this] { return on.load(); }, [this] { on = false; }};
    }
};

// The status thread reads the statuses, then the worker may remove a torrent
// before the report asks its handle for more: that torrent is left out.
TEST_F(TorrentSessionTest, ReportLeavesOutATorrentRemovedMeanwhile) {
    auto kept = MakePack("kept.zip", 20000);
    auto removed = MakePack("removed.zip", 10000);
    TorrentSession session(testing::LoopbackOptions());
    ASSERT_TRUE(session.AddTorrent(kept, seed));
    ASSERT_TRUE(session.AddTorrent(removed, seed));
    // The snapshot has to be taken before the removal. It still holds an entry for the removed
    // torrent, whose handle goes dead afterwards, and that is the state the report builder must
    // cope with.
    const std::vector<lt::torrent_status> statuses = session.Internals().Statuses();
    auto removedStatus = std::find_if(statuses.begin(), statuses.end(), [](const lt::torrent_status& status) {
        auto file = status.handle.torrent_file();
        return file && file->name() == "removed.zip";
    });
    ASSERT_NE(removedStatus, statuses.end());
    session.RemoveTorrent(removed);
    // The session forgets the torrent at once, but the library ends the
    // torrent itself a moment later: until then its old handle still answers.
    ASSERT_TRUE(WaitUntil([&] { return !removedStatus->handle.is_valid(); }, 5s));
    std::string report;
    ASSERT_NO_THROW(report = BuildTorrentReport(statuses));
    // The newlines on both sides ask for the name on a line of its own, not just somewhere in the
    // text.
    EXPECT_NE(report.find("\nkept.zip\n"), std::string::npos) << report;
    EXPECT_EQ(report.find("removed.zip"), std::string::npos) << report;
}

TEST_F(TorrentSessionTest, ReportListsEveryItemWithUnfinishedTorrentsFirst) {
    auto done = MakePack("done.zip", 50000);
    auto missing = MakePack("missing.zip", 30000);
    fs::create_directories(save);
    // Only done.zip is put in the save folder. The check finishes it, while missing.zip has
    // neither data nor a peer and stays unfinished for the whole test.
    fs::copy_file(seed / "done.zip", save / "done.zip");
    ReportSwitch report;
    auto options = testing::LoopbackOptions(dir.path());
    options.saveReport = report.Get();
    TorrentSession session(options);
    session.AddTorrent(done, save);
    session.AddTorrent(missing, save);
    session.StartStatusThread();

    const auto file = dir / "torrent.log";
    // A report written before the check of done.zip has ended would show both torrents as
    // unfinished, so the test waits until one is marked finished before it reads the lines.
    ASSERT_TRUE(
        WaitUntil([&] { return fs::exists(file) && ReadFile(file).find("is_finished:1") != std::string::npos; }, 5s));
    const auto lines = Lines(ReadFile(file));
    const std::vector<std::string> labels = {" is_valid:",
                                             " is_finished:",
                                             " is_seed:",
                                             " download_limit:",
                                             " trackers: ",
                                             " max_connections:",
                                             " max_uploads:",
                                             " status.all_time_download:",
                                             " status.completed_time:",
                                             " status.connections_limit:",
                                             " status.current_tracker:",
                                             " status.download_rate:",
                                             " status.is_seeding:",
                                             " status.list_seeds:",
                                             " status.num_complete:",
                                             " status.num_connections:",
                                             " status.num_peers:",
                                             " status.num_seeds:",
                                             " get_torrent_info.total_size:",
                                             " status.total_download:",
                                             " status.total_done:",
                                             " status.total_failed_bytes:",
                                             " status.total_upload:",
                                             " status.upload_rate:",
                                             " status.uploads_limit:"};
    // A block is an empty line, the name and the 25 labelled lines, 27 in all, so two torrents
    // give 54 lines. The second block starts at index 27, and its is_finished line is at 27 + 2 +
    // 1 = 30.
    const std::size_t block = 2 + labels.size();
    ASSERT_EQ(lines.size(), 2 * block);
    // The torrents were added in the opposite order, so this order can only come from putting
    // unfinished ones first.
    const std::vector<std::pair<std::string, std::string>> expected = {{"missing.zip", "30000"}, {"done.zip", "50000"}};
    for (std::size_t t = 0; t < expected.size(); ++t) {
        SCOPED_TRACE(expected[t].first);
        EXPECT_EQ(lines[t * block], "");
        EXPECT_EQ(lines[t * block + 1], expected[t].first);
        for (std::size_t i = 0; i < labels.size(); ++i) {
            EXPECT_EQ(lines[t * block + 2 + i].rfind(labels[i], 0), 0u) << lines[t * block + 2 + i];
        }
        // 18 is the index of the total_size label in the list above; a label inserted before it
        // shifts this number.
        EXPECT_EQ(lines[t * block + 2 + 18], " get_torrent_info.total_size:" + expected[t].second);
    }
    EXPECT_EQ(lines[2 + 1], " is_finished:0");
    EXPECT_EQ(lines[block + 2 + 1], " is_finished:1");
    EXPECT_TRUE(report.on);
}

TEST_F(TorrentSessionTest, ReportThatCannotBeWrittenIsSwitchedOff) {
    struct Case {
        const char* name;
        std::function<fs::path(const fs::path&)> prepare;  // returns the report folder
    };
    const std::vector<Case> cases = {
        {"folder missing", [](const fs::path& base) { return base / "absent"; }},
        {"folder in the way of the file",
         [](const fs::path& base) {
             // A folder that already has the report's name makes the write fail even though the
             // report folder itself exists.
             fs::create_directories(base / "blocked" / "torrent.log");
             return base / "blocked";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReportSwitch report;
        auto options = testing::LoopbackOptions(c.prepare(dir.path()));
        options.saveReport = report.Get();
        TorrentSession session(options);
        session.StartStatusThread();
        // The switch starts on and only the session's second callback clears it, so seeing it off
        // shows that the failed write was noticed and reported back.
        EXPECT_TRUE(WaitUntil([&] { return !report.on; }, 3s));
    }
}

TEST_F(TorrentSessionTest, ReportReplacesWhateverStandsUnderItsNameAndWritesThroughNothing) {
    struct Case {
        const char* what;
        std::function<void(const fs::path& victim, const fs::path& report)> plant;
    } cases[] = {
        {"symbolic link", [](const fs::path& victim, const fs::path& report) { fs::create_symlink(victim, report); }},
        {"hard link", [](const fs::path& victim, const fs::path& report) { fs::create_hard_link(victim, report); }},
        {"dangling link",
         [](const fs::path& victim, const fs::path& report) {
             fs::remove(victim);
             fs::create_symlink(victim, report);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir folder;
        const fs::path victim = folder / "victim";
        const fs::path report = folder / kTorrentReportName;
        WriteFile(victim, "the player's own file");
        c.plant(victim, report);

        ASSERT_TRUE(WriteTorrentReport(report, "report text\n"));
        EXPECT_FALSE(fs::is_symlink(report));
        EXPECT_EQ(ReadFile(report), "report text\n");
        // The victim is gone only in the dangling case. If it exists there, it was created through
        // the link, and its content would then fail the comparison.
        if (fs::exists(victim)) {
            EXPECT_EQ(ReadFile(victim), "the player's own file");
        } else {
            EXPECT_EQ(std::string(c.what), "dangling link") << "nothing may be created through the link";
        }
        std::size_t files = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder.path())) ++files;
        // The folder may hold the report and, where it was kept, the victim. A temporary file left
        // over from writing would raise the count.
        EXPECT_EQ(files, fs::exists(victim) ? 2u : 1u) << "no partial file is left behind";
    }
}

TEST_F(TorrentSessionTest, ReplacedSessionStopsItsStatusThread) {
    ReportSwitch report;
    fs::create_directories(dir / "first");
    fs::create_directories(dir / "second");
    auto options = testing::LoopbackOptions(dir / "first");
    options.saveReport = report.Get();
    auto session = std::make_unique<TorrentSession>(options);
    session->StartStatusThread();
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(dir / "first" / "torrent.log"); }, 3s));

    // The old session must be fully gone before its report is deleted below; otherwise its thread
    // could still write the file once more and the last check would fail.
    session.reset();
    options.reportFolder = dir / "second";
    session = std::make_unique<TorrentSession>(options);
    fs::remove(dir / "first" / "torrent.log");
    session->StartStatusThread();
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(dir / "second" / "torrent.log"); }, 3s));
    // That a file does not come back can only be observed for a while, so this pause gives a
    // surviving thread time to write it again.
    std::this_thread::sleep_for(600ms);
    EXPECT_FALSE(fs::exists(dir / "first" / "torrent.log"));
}

// --- Hostile or impossible file layouts ------------------------------------

struct CraftedFile {
    std::vector<std::string> path;
    std::string data;
};

// A torrent written by hand, so that it can name what no tool would write.
void WriteCraftedTorrent(const fs::path& file, const std::string& name, const std::vector<CraftedFile>& files) {
    constexpr int kPiece = 16384;
    std::string all;
    lt::entry::list_type list;
    for (const auto& f : files) {
        lt::entry item;
        item["length"] = static_cast<std::int64_t>(f.data.size());
        lt::entry::list_type path;
        for (const auto& part : f.path) path.emplace_back(part);
        item["path"] = path;
        list.push_back(item);
        all += f.data;
    }
    std::string pieces;
    for (std::size_t at = 0; at < all.size(); at += kPiece) {
        auto hash =
            lt::hasher(all.data() + at, static_cast<int>(std::min<std::size_t>(kPiece, all.size() - at))).final();
        pieces.append(hash.data(), hash.size());
    }
    lt::entry torrent;
    torrent["info"]["name"] = name;
    torrent["info"]["piece length"] = kPiece;
    torrent["info"]["files"] = list;
    torrent["info"]["pieces"] = pieces;
    std::vector<char> buffer;
    lt::bencode(std::back_inserter(buffer), torrent);
    WriteFile(file, std::string(buffer.begin(), buffer.end()));
}

TEST_F(TorrentSessionTest, HostilePathsStayInsideTheSaveFolder) {
    const std::vector<CraftedFile> files = {{{"..", "..", "escape.bin"}, RandomBytes(40000, 1)},
                                            {{"/tmp", "absolute.bin"}, RandomBytes(30000, 2)},
                                            {{"inner", "..", "..", "up.bin"}, RandomBytes(20000, 3)}};
    const auto torrent = dir / "hostile.torrent";
    WriteCraftedTorrent(torrent, "../../outside", files);

    // The seeder finds its data where the library puts each file.
    lt::torrent_info info(torrent.string());
    for (lt::file_index_t i : info.files().file_range()) {
        WriteFile(info.files().file_path(i, seed.string()), files[static_cast<std::size_t>(static_cast<int>(i))].data);
    }
    Seeder seeder;
    seeder.Seed(torrent, seed);

    // The save folder lies three levels deep so that an escape still ends inside the temporary
    // folder, where the walk below finds it. Taken literally, the first file's path climbs from
    // a/b/save to a/outside and then to escape.bin directly in the temporary folder.
    const auto deepSave = dir / "a" / "b" / "save";
    TorrentSession session(testing::LoopbackOptions());
    auto handle = session.Internals().AddTorrent(torrent, deepSave);
    // Nothing is announced on the loopback options, so the session learns of the seeder only
    // through this call.
    handle.connect_peer(seeder.Endpoint());
    ASSERT_TRUE(testing::WatchDownloadWithin(session, status_, 10s));

    std::vector<std::string> received;
    for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
        if (!entry.is_regular_file() || entry.path() == torrent) continue;
        const auto relative = fs::relative(entry.path(), dir.path()).string();
        if (relative.rfind("seed/", 0) == 0) continue;
        EXPECT_EQ(relative.rfind("a/b/save/", 0), 0u) << relative;
        // Contents are compared instead of names, since the library may rename the files. Both
        // lists are sorted because the order of a directory walk is unspecified.
        received.push_back(ReadFile(entry.path()));
    }
    std::sort(received.begin(), received.end());
    std::vector<std::string> sent;
    for (const auto& f : files) sent.push_back(f.data);
    std::sort(sent.begin(), sent.end());
    EXPECT_EQ(received, sent);
    // An absolute path would leave the temporary folder altogether, where the walk above cannot
    // see it, so it needs a check of its own.
    EXPECT_FALSE(fs::exists("/tmp/absolute.bin"));
}

TEST_F(TorrentSessionTest, UnwritableSaveFolderFailsWithoutWritingData) {
    const auto torrent = MakePack("pack.zip", 200000);
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> block;
    };
    const std::vector<Case> cases = {
        {"file in place of the folder", [](const fs::path& folder) { WriteFile(folder, "keep me"); }},
        {"folder in place of the data", [](const fs::path& folder) { fs::create_directories(folder / "pack.zip"); }},
    };
    Seeder seeder;
    seeder.Seed(torrent, seed);
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own status, so its report holds only this case's error and the search
        // for the folder's path cannot match an earlier one.
        UpdateStatus status;
        const auto folder = dir / ("blocked" + std::to_string(n++));
        c.block(folder);
        TorrentSession session(testing::LoopbackOptions());
        auto handle = session.Internals().AddTorrent(torrent, folder);
        handle.connect_peer(seeder.Endpoint());
        // A time-out would make the watch return false without throwing, so expecting the
        // exception tells a reported disk error from a download that is merely stuck.
        EXPECT_THROW(ReportingErrors(status.Errors(), [&] { testing::WatchDownloadWithin(session, status, 10s); }),
                     LauncherError);
        EXPECT_NE(status.Errors().Text().find(folder.string()), std::string::npos) << status.Errors().Text();
        EXPECT_FALSE(handle.status().is_finished);
        // This applies to the first case, where the file must keep its content. In the second case
        // the path is a folder, and the check below makes sure that pack.zip is still a folder and
        // was not replaced by data.
        if (fs::is_regular_file(folder)) {
            EXPECT_EQ(ReadFile(folder), "keep me");
        }
        if (fs::exists(folder / "pack.zip")) {
            EXPECT_TRUE(fs::is_directory(folder / "pack.zip"));
        }
    }
}

}  // namespace
}  // namespace launcher
