// A publication served by a stock web server: Debian's nginx with the
// repository's configuration, on 127.0.0.1. It answers every question as the
// update server does, and the real launcher updates through it end to end.

#include <httplib.h>

#include <filesystem>
#include <map>

#include <gtest/gtest.h>

#include "core/patch/archive/LibzipExtraction.h"
#include "core/protocol/SampledAdler32.h"
#include "core/protocol/ServerQuestions.h"
#include "harness/InstallationFiles.h"
#include "harness/LoopbackRun.h"
#include "harness/NginxServer.h"
#include "harness/PublishedGame.h"
#include "harness/ToolProcess.h"
#include "support/TempDir.h"

namespace launcher {
namespace {

namespace fs = std::filesystem;
using testing::BackgroundServer;
using testing::CountOccurrences;
using testing::kSampleFill;
using testing::kSampleVoid;
using testing::NginxServer;
using testing::ReadFile;
using testing::RunTool;
using testing::ToolResult;

// Checks a published game served by nginx from two sides. Setup picks a port, builds the game,
// publishes it for the address with that port, and only then starts nginx on the publication
// folder. One test starts the update server on the same folder and compares raw answers query by
// query, then checks files, byte ranges and refusals. The other runs the launcher twice against
// nginx and reads the access log to see what each run fetched.
class NginxServingTest : public testing::PublishedGameTest {
protected:
    void SetUp() override {
        // The skip returns from SetUp and keeps the test body from running, so nothing uses nginx_
        // while it is still null.
        if (!LAUNCHER_TRUSTS_DEV_KEY) GTEST_SKIP() << "built with a release key: a release signed here is refused";
        // nginx's workers run as nobody when the test runs as root.
        fs::permissions(dir_.path(), fs::perms(0755));
        // The port has to be known before publishing, because url_ is handed to the publisher, and
        // nginx must later listen on that same port.
        port_ = testing::FreeLoopbackPort();
        ASSERT_GT(port_, 0);
        url_ = "http://127.0.0.1:" + std::to_string(port_) + "/";
        ASSERT_NO_FATAL_FAILURE(MakeGame(3, 1));
        testing::Publication publication;
        publication.smallSamples = true;
        ASSERT_NO_FATAL_FAILURE(Publish(publication, url_));
        nginx_ = std::make_unique<NginxServer>(pub_, dir_ / "nginx", port_);
        ASSERT_EQ(nginx_->problem(), "");
    }

    // Reads the pack from the game's own version folder, not from the publication. The check on
    // sum.ok is an EXPECT because gtest's fatal assertions cannot be used in a function that
    // returns a value.
    std::string Checksum(const std::string& version, const std::string& pack) const {
        auto sum = SampledAdler32(game_ / version / "packs" / (pack + ".so"), 0, kSampleFill, kSampleVoid, 4096,
                                  [](std::uint32_t, bool&) {});
        EXPECT_TRUE(sum.ok);
        return ChecksumHex(sum.adler);
    }

    int port_ = -1;
    std::string url_;
    // A pointer, since the server can only be built once the port and the publication exist. As a
    // member of the derived class it is destroyed before the inherited dir_ that holds its files.
    std::unique_ptr<NginxServer> nginx_;
};

TEST_F(NginxServingTest, AnswersEveryQuestionAndServesEveryFileAsTheUpdateServerDoes) {
    // Port 0 lets the system choose, so the real port is read back from reference.port(). Both
    // servers share pub_, so a differing answer comes from the serving, not from the data.
    BackgroundServer reference(UPDATE_SERVER_EXECUTABLE, {"--root", pub_.string(), "--port", "0"}, dir_ / "server.log");
    ASSERT_GT(reference.port(), 0) << reference.firstLine();
    httplib::Client fromNginx("127.0.0.1", port_), fromReference("127.0.0.1", reference.port());

    const std::string current = Checksum("v2", "data"), older = Checksum("v1", "data");
    // The refused forms each break one thing: 1.2.3 has too few parts, 1.2.3.65536 has a part one
    // above the 16-bit maximum, and the last query differs from a good one only in its lower-case
    // pack.
    const std::string queries[] = {
        std::string(LAUNCHER_PROJECT_VERSION) + ";Launcher",
        "0.0.0.1;Launcher",
        std::string(LAUNCHER_PROJECT_VERSION) + ";Client",
        "00000.0.0.0;Client",
        "Pack;data;" + current,
        "Pack;data;" + older,
        "Pack;data;00000000",
        "Pack;audio;" + older,
        "Pack%3Bdata%3B" + current,
        // Not questions, or about nothing published.
        "",
        "Pack;nothing;" + current,
        "Pack;data;" + std::string("abcdef12"),
        "Pack;data",
        "Pack;data;" + current + ";",
        "Pack;..;" + current,
        "Pack;../pack/data;" + current,
        "1.2.3;Launcher",
        "1.2.3.65536;Launcher",
        "1.2.3.4;Game",
        "pack;data;" + current,
    };
    for (const std::string& query : queries) {
        auto fromStatic = fromNginx.Get("/info.php?" + query);
        auto fromServer = fromReference.Get("/info.php?" + query);
        ASSERT_TRUE(fromStatic && fromServer) << query;
        EXPECT_EQ(fromStatic->status, 200) << query;
        // The undecoded bodies must match; decoding only makes a failure message readable.
        EXPECT_EQ(fromStatic->body, fromServer->body) << query << ": " << DecodeServerAnswer(fromStatic->body)
                                                      << " against " << DecodeServerAnswer(fromServer->body);
    }
    // The one answer files cannot give: a version newer than the published
    // one is current for the update server, outdated for the files.
    auto newer = fromNginx.Get("/info.php?65535.0.0.0;Launcher");
    ASSERT_TRUE(newer);
    // This query stays out of the list above because the loop there demands equal answers.
    EXPECT_EQ(DecodeServerAnswer(newer->body), "0");

    for (const char* path :
         {"/en/settings.xml", "/ru/settings.xml", "/release.xml", "/release.xml.sig", "/patch/data.torrent",
          "/patch/Varnel", "/seed/audio.zip", "/news/en.html", "/news/ru.html"}) {
        auto fromStatic = fromNginx.Get(path);
        ASSERT_TRUE(fromStatic) << path;
        EXPECT_EQ(fromStatic->status, 200) << path;
        // relative_path() drops the leading slash; joining pub_ with an absolute path would
        // discard pub_. EXPECT_TRUE on == keeps whole file contents out of the failure output.
        EXPECT_TRUE(fromStatic->body == ReadFile(pub_ / fs::path(path).relative_path())) << path;
    }
    // Byte ranges, as the web seeds ask for them.
    const std::string archive = ReadFile(pub_ / "seed/audio.zip");
    // Both ends of a range count, so 1000-1999 is 1000 bytes, matching substr(1000, 1000). The
    // archive must be at least 2000 bytes long for this to hold.
    auto range = fromNginx.Get("/seed/audio.zip", {{"Range", "bytes=1000-1999"}});
    ASSERT_TRUE(range);
    EXPECT_EQ(range->status, 206);
    EXPECT_EQ(range->get_header_value("Content-Range"), "bytes 1000-1999/" + std::to_string(archive.size()));
    EXPECT_TRUE(range->body == archive.substr(1000, 1000));
    for (const char* path : {"/news.html?lang=ru", "/news/ru.html"}) {
        auto news = fromNginx.Get(path);
        ASSERT_TRUE(news) << path;
        EXPECT_EQ(news->get_header_value("Content-Type"), "text/html; charset=utf-8") << path;
        EXPECT_TRUE(news->body == ReadFile(pub_ / "news/ru.html")) << path;
    }
    // Nothing but what the launcher fetches.
    for (const char* path : {"/manifest.xml", "/tracker-whitelist.txt", "/settings/en/settings.xml", "/info/error",
                             "/info/pack/data/other", "/seed/", "/", "/EN/settings.xml", "/news/"}) {
        auto refused = fromNginx.Get(path);
        ASSERT_TRUE(refused) << path;
        // Folder addresses such as /seed/ must give 404 too, not a listing or a 403.
        EXPECT_EQ(refused->status, 404) << path;
    }
}

TEST_F(NginxServingTest, TheLauncherUpdatesThroughNginxThenFindsEverythingCurrent) {
    // Audio is left out on purpose: data starts from v1 and audio from nothing, which leads to the
    // two different archives looked for in the log below.
    ASSERT_NO_FATAL_FAILURE(Install("v1", {"data", "resources"}));
    auto runLauncher = [&] {
        return RunTool(LAUNCHER_EXECUTABLE, testing::HeadlessLoopbackArguments(url_, install_),
                       std::chrono::seconds(60));
    };

    ToolResult first = runLauncher();
    ASSERT_EQ(first.exitCode, 0) << first.output << "\nnginx:\n" << nginx_->AccessLog();
    for (const char* pack : {"data", "audio", "resources"}) {
        EXPECT_TRUE(ReadFile(install_ / "packs" / (std::string(pack) + ".so")) ==
                    ReadFile(game_ / "v2/packs" / (std::string(pack) + ".so")))
            << pack;
    }
    EXPECT_TRUE(ReadFile(install_ / "game" / "Varnel") == ReadFile(DEMO_CLIENT_EXECUTABLE));
    const std::string log = nginx_->AccessLog();
    // The archive's name carries the checksum of the v1 pack being replaced, and status 206 shows
    // it was fetched by byte ranges.
    EXPECT_GT(CountOccurrences(log, "GET /seed/data." + Checksum("v1", "data") + ".zip 206"), 0u) << log;
    EXPECT_GT(CountOccurrences(log, "GET /seed/audio.zip 206"), 0u) << log;
    // Nothing the launcher asked for was missing (the one 404 is the test's
    // own look whether nginx was up).
    EXPECT_EQ(CountOccurrences(log, " 404 "), CountOccurrences(log, "HEAD / 404 ")) << log;

    ToolResult second = runLauncher();
    ASSERT_EQ(second.exitCode, 0) << second.output;
    // Cutting off the length of the log read after the first run leaves only the second run's
    // requests.
    const std::string secondLog = nginx_->AccessLog().substr(log.size());
    EXPECT_EQ(CountOccurrences(secondLog, "/seed/"), 0u) << secondLog;
    EXPECT_EQ(CountOccurrences(secondLog, ".torrent"), 0u) << secondLog;
    // One question for each of data, audio and resources: the second run still asked about the
    // packs and downloaded nothing.
    EXPECT_EQ(CountOccurrences(secondLog, "GET /info.php?Pack;"), 3u) << secondLog;
}

}  // namespace
}  // namespace launcher
