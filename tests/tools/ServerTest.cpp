// The update server: its answers to the launcher's questions, the files it
// serves and the ones it refuses, in process and as the update-server program.

#include <httplib.h>

#include <filesystem>
#include <sstream>
#include <thread>
#include <tuple>

#include <gtest/gtest.h>

#include "Manifest.h"
#include "PublicationServer.h"
#include "ServerAnswers.h"
#include "core/protocol/ServerQuestions.h"
#include "harness/ToolProcess.h"
#include "support/TempDir.h"

namespace launcher {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

publish::Manifest SampleManifest() {
    publish::Manifest manifest;
    manifest.launcherVersion = *publish::FourPartVersion::Parse("1.2.0.0");
    manifest.clientVersion = *publish::FourPartVersion::Parse("2.0.0.0");
    manifest.packs.push_back({"data", "0000ABCD", {"11112222", "33334444"}});
    return manifest;
}

TEST(ServerAnswersTest, AnswersEveryQuestionFromTheManifest) {
    const publish::Manifest manifest = SampleManifest();
    const std::pair<const char*, const char*> cases[] = {
        {"1.2.0.0;Launcher", "1"},
        {"1.10.0.0;Launcher", "1"},  // a newer launcher than published is current too
        {"1.1.65535.65535;Launcher", "0"},
        {"0.0.0.0;Launcher", "0"},
        {"2.0.0.0;Client", "1"},
        {"1.9.9.9;Client", "0"},
        {"Pack;data;0000ABCD", "ACTUAL!"},
        {"Pack;data;11112222", "UPDATE!"},
        {"Pack;data;33334444", "UPDATE!"},
        {"Pack;data;99999999", "CORRUPTED!"},
        // Malformed or unknown questions.
        {"", "ERROR!"},
        {"Pack;data", "ERROR!"},
        {"Pack;data;0000abcd", "ERROR!"},
        {"Pack;data;0000ABC", "ERROR!"},
        {"Pack;data;0000ABCD;", "ERROR!"},
        {"Pack;sound;0000ABCD", "ERROR!"},
        {"pack;data;0000ABCD", "ERROR!"},
        {"1.2.0;Launcher", "ERROR!"},
        {"1.2.0.0.0;Launcher", "ERROR!"},
        {"1.2.0.70000;Client", "ERROR!"},
        {"1.2.0.0;launcher", "ERROR!"},
        {" 1.2.0.0;Launcher", "ERROR!"},
        {"1.2.0.0;Game", "ERROR!"},
    };
    for (const auto& [query, answer] : cases) {
        EXPECT_EQ(publish::AnswerQuestion(&manifest, query), answer) << "query: \"" << query << "\"";
    }
    // The same question gets ACTUAL! above; with no manifest it must end in ERROR!, not in a crash
    // or a guess.
    EXPECT_EQ(publish::AnswerQuestion(nullptr, "Pack;data;0000ABCD"), "ERROR!");
}

// A publication folder with one of everything, and a secret beside it.
class PublicationServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        pub_ = dir_ / "pub";
        fs::create_directories(pub_ / "patch");
        fs::create_directories(pub_ / "seed");
        fs::create_directories(pub_ / "settings" / "en");
        publish::SaveManifest(SampleManifest(), pub_ / "manifest.xml");
        WriteFile(pub_ / "settings" / "en" / "settings.xml", "<Url>http://127.0.0.1:9/</Url>");
        WriteFile(pub_ / "release.xml", "<Release/>");
        WriteFile(pub_ / "release.xml.sig", std::string(64, '\x01'));
        WriteFile(pub_ / "patch" / "data.torrent", "d8:announce0:e");
        fs::create_directories(pub_ / "news");
        WriteFile(pub_ / "news" / "en.html", "<html lang=\"en\"></html>");
        WriteFile(pub_ / "news" / "ru.html", "<html lang=\"ru\"></html>");
        WriteFile(pub_ / "news" / "sun.SVG", "<svg/>");
        // Each block of 256 bytes is one higher than the block before: byte 0 is 0, byte 256 is
        // 1792 + 1, which is 1 after the cast. A range read from a wrong block therefore shows up
        // as wrong content.
        for (int i = 0; i < 100000; ++i) archive_ += static_cast<char>(i * 7 + i / 256);
        WriteFile(pub_ / "seed" / "data.zip", archive_);
        WriteFile(dir_ / "secret.txt", "secret");
        // The link's own path lies inside a served folder and only its target is outside, so
        // looking at the path alone would let it through.
        fs::create_symlink(dir_ / "secret.txt", pub_ / "seed" / "link.zip");

        // Port 0 lets the system choose a free one. Binding comes before the thread starts, so
        // port_ is known before a test makes its client.
        port_ = server_.Bind(0);
        thread_ = std::thread([this] { server_.Listen(); });
    }
    void TearDown() override {
        // Stop has to come before join: the thread ends only when Listen returns. It must be
        // joined here as well, because destroying a thread that is still joinable ends the whole
        // process.
        server_.Stop();
        thread_.join();
    }

    httplib::Client Client() const {
        httplib::Client client("127.0.0.1", port_);
        // A server that never answers fails the test after five seconds instead of hanging it.
        client.set_read_timeout(5, 0);
        return client;
    }

    TempDir dir_;
    fs::path pub_;
    std::string archive_;
    std::ostringstream log_;
    // Members are built in the order they are declared, so dir_ and log_ exist before the server
    // and outlive it. It takes dir_ / "pub" and not pub_, which is still empty until SetUp runs;
    // the folder itself does not exist yet at this point either.
    server::PublicationServer server_{dir_ / "pub", log_};
    int port_ = 0;
    std::thread thread_;
};

TEST_F(PublicationServerTest, AnswersInUtf16TheLauncherDecodes) {
    auto client = Client();
    auto answer = client.Get("/info.php?Pack;data;11112222");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    // Two bytes for each of the seven characters, low byte first and no byte order mark. The
    // length is spelled out because a string made from the bare literal would stop at the first
    // zero, after "U".
    EXPECT_EQ(answer->body, std::string("U\0P\0D\0A\0T\0E\0!\0", 14));
    EXPECT_EQ(DecodeServerAnswer(answer->body), "UPDATE!");
    auto version = client.Get("/info.php?1.2.0.0;Launcher");
    ASSERT_TRUE(version);
    EXPECT_EQ(ParseVersionAnswer(DecodeServerAnswer(version->body)), 1);

    // A manifest that cannot be read gives no answer the launcher could act on.
    WriteFile(pub_ / "manifest.xml", "<Publication><Packs><Pack name=\"data\"/>");
    auto broken = client.Get("/info.php?Pack;data;0000ABCD");
    ASSERT_TRUE(broken);
    EXPECT_EQ(DecodeServerAnswer(broken->body), "ERROR!");
    EXPECT_NE(log_.str().find("manifest unusable"), std::string::npos);
}

// Settings and the release byte for byte as published: the release's
// signature covers the one, its digests the other.
TEST_F(PublicationServerTest, ServesSettingsTheReleaseAndThePublishedFilesAsTheyAre) {
    auto client = Client();
    auto settings = client.Get("/en/settings.xml");
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->status, 200);
    EXPECT_EQ(settings->body, "<Url>http://127.0.0.1:9/</Url>");
    // The base URL carries the port the system chose, not the 0 that Bind was given.
    EXPECT_EQ(server_.BaseUrl(), "http://127.0.0.1:" + std::to_string(port_) + "/");
    auto release = client.Get("/release.xml");
    ASSERT_TRUE(release);
    EXPECT_EQ(release->body, "<Release/>");
    auto signature = client.Get("/release.xml.sig");
    ASSERT_TRUE(signature);
    EXPECT_EQ(signature->body, std::string(64, '\x01'));

    auto torrent = client.Get("/patch/data.torrent");
    ASSERT_TRUE(torrent);
    EXPECT_EQ(torrent->body, "d8:announce0:e");
    auto head = client.Head("/patch/data.torrent");
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 200);
    // The length of the 14-byte torrent above, although a HEAD answer carries no body.
    EXPECT_EQ(head->get_header_value("Content-Length"), "14");
    EXPECT_TRUE(head->body.empty());

    auto whole = client.Get("/seed/data.zip");
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->body, archive_);
    // The news page of the language asked for, English for any other, and
    // the files the pages show, each with the type a browser needs.
    const std::tuple<const char*, const char*, const char*> news[] = {
        {"/news.html?lang=ru", "<html lang=\"ru\"></html>", "text/html; charset=utf-8"},
        {"/news.html?lang=de", "<html lang=\"en\"></html>", "text/html; charset=utf-8"},
        {"/news.html?lang=..%2Fsettings", "<html lang=\"en\"></html>", "text/html; charset=utf-8"},
        {"/news/ru.html", "<html lang=\"ru\"></html>", "text/html; charset=utf-8"},
        {"/news/sun.SVG", "<svg/>", "image/svg+xml"},
    };
    // There is no page for "de", so it gets the English one. "..%2Fsettings" decodes to
    // "../settings" and must be treated as one more unknown language, never as part of a path. The
    // upper-case "SVG" shows that the type does not depend on the case of the extension.
    for (const auto& [path, body, type] : news) {
        auto page = client.Get(path);
        ASSERT_TRUE(page) << path;
        EXPECT_EQ(page->status, 200) << path;
        EXPECT_EQ(page->body, body) << path;
        EXPECT_EQ(page->get_header_value("Content-Type"), type) << path;
    }
    EXPECT_NE(log_.str().find("GET /patch/data.torrent 200"), std::string::npos);
}

TEST_F(PublicationServerTest, ServesByteRangesForWebSeeds) {
    auto client = Client();
    struct Case {
        const char* range;
        int status;
        std::size_t first, length;
    };
    // Both ends of a range are inclusive, so 100-199 is 100 bytes and 0-0 is one. An open end runs
    // to the last byte: 100000 - 99990 = 10. A leading minus counts from the end: the last 5 bytes
    // start at 99995. Offset 100000 is one past the last byte, so nothing can be served from
    // there.
    const Case cases[] = {
        {"bytes=100-199", 206, 100, 100}, {"bytes=99990-", 206, 99990, 10},
        {"bytes=-5", 206, 99995, 5},      {"bytes=0-0", 206, 0, 1},
        {"bytes=100000-", 416, 0, 0},     {"bytes=99990-100009", 416, 0, 0},  // runs past the end
        {"bytes=200-100", 416, 0, 0},                                         // not a range at all
    };
    for (const Case& c : cases) {
        auto answer = client.Get("/seed/data.zip", {{"Range", c.range}});
        ASSERT_TRUE(answer) << c.range;
        EXPECT_EQ(answer->status, c.status) << c.range;
        if (c.status == 206) {
            EXPECT_EQ(answer->body, archive_.substr(c.first, c.length)) << c.range;
            // The header names the last byte, not the one after it: first 100 and length 100 give
            // "bytes 100-199/100000".
            EXPECT_EQ(answer->get_header_value("Content-Range"),
                      "bytes " + std::to_string(c.first) + "-" + std::to_string(c.first + c.length - 1) + "/100000");
        } else if (std::string(c.range) != "bytes=200-100") {
            // A refused range has no first and last byte to name, only the total size. For the
            // reversed range just the status is checked.
            EXPECT_EQ(answer->get_header_value("Content-Range"), "bytes */100000") << c.range;
        }
    }
}

TEST_F(PublicationServerTest, RefusesEverythingOutsideThePublishedFolders) {
    auto client = Client();
    // The list covers files that lie in the publication but are not offered under that path, such
    // as the manifest and the settings folder under its real name; ways up and out, plain,
    // percent-encoded, with a backslash or as an absolute path; bare folders; missing files; and
    // languages that are unknown or in the wrong case. With "%00", code that stops at a zero byte
    // would open data.zip under a name ending in ".torrent".
    const char* refused[] = {
        "/manifest.xml",
        "/secret.txt",
        "/patch/",
        "/patch/../manifest.xml",
        "/patch/%2e%2e/manifest.xml",
        "/patch/..%2fmanifest.xml",
        "/patch/..%5cmanifest.xml",
        "/seed/..%2f..%2fsecret.txt",
        "/seed/%2fetc%2fpasswd",
        "/seed/link.zip",  // a link that leads out of the folder
        "/patch/missing.torrent",
        "/seed/data.zip%00.torrent",
        "/settings/en/settings.xml",
        "/..%2fsettings/settings.xml",
        "/de/settings.xml",
        "/EN/settings.xml",
        "/info.php/../manifest.xml",
        "/news/",
        "/news/..%2fmanifest.xml",
        "/news/missing.html",
    };
    for (const char* path : refused) {
        auto answer = client.Get(path);
        // Refusing means a proper HTTP answer, not a dropped connection.
        ASSERT_TRUE(answer) << path;
        EXPECT_EQ(answer->status, 404) << path;
        // These words occur in the secret file and in the manifest, so finding one would mean
        // content got out. As some of the paths contain "secret" too, the 404 page may not repeat
        // the path either.
        EXPECT_EQ(answer->body.find("secret"), std::string::npos) << path;
        EXPECT_EQ(answer->body.find("Publication"), std::string::npos) << path;
    }
}

#ifdef UPDATE_SERVER_EXECUTABLE
TEST(UpdateServerProgramTest, NamesItsPortServesAndStopsOnSigterm) {
    TempDir dir;
    fs::create_directories(dir / "pub");
    publish::SaveManifest(SampleManifest(), dir / "pub" / "manifest.xml");
    testing::BackgroundServer server(UPDATE_SERVER_EXECUTABLE, {"--root", (dir / "pub").string(), "--port", "0"},
                                     dir / "server.log");
    // With port 0 asked for, the real port is known only from what the program reports, so nothing
    // below can run without it.
    ASSERT_GT(server.port(), 0) << "first line: " << server.firstLine();

    httplib::Client client("127.0.0.1", server.port());
    auto answer = client.Get("/info.php?Pack;data;99999999");
    ASSERT_TRUE(answer);
    EXPECT_EQ(DecodeServerAnswer(answer->body), "CORRUPTED!");
    // The program must end by itself within five seconds and with exit code 0. Stopping it before
    // the log is read also means that no line is still being written.
    EXPECT_EQ(server.Stop(std::chrono::milliseconds(5000)), 0);
    // One line per request (this client escapes the separators; the launcher does not).
    std::string log = ReadFile(dir / "server.log");
    EXPECT_NE(log.find("GET /info.php?Pack"), std::string::npos) << log;
    EXPECT_NE(log.find("99999999 200\n"), std::string::npos) << log;
}

TEST(UpdateServerProgramTest, RefusesBadArguments) {
    TempDir dir;
    // 64 is for arguments that make no sense: no root at all, a port that is no number, a port
    // above 65535. 1 is for a well-formed call whose folder does not exist.
    const std::pair<std::vector<std::string>, int> cases[] = {
        {{}, 64},
        {{"--root", dir.path().string(), "--port", "http"}, 64},
        {{"--root", dir.path().string(), "--port", "70000"}, 64},
        {{"--root", (dir / "missing").string()}, 1},
    };
    for (const auto& [arguments, code] : cases) {
        testing::ToolResult result = testing::RunTool(UPDATE_SERVER_EXECUTABLE, arguments, std::chrono::seconds(10));
        EXPECT_EQ(result.exitCode, code) << result.output;
        // Each refusal must also say something under the program's name, not just set the exit
        // code.
        EXPECT_NE(result.output.find("update-server: "), std::string::npos) << result.output;
    }
}
#endif

}  // namespace
}  // namespace launcher
