/*
 * Checks DownloadFile against local servers: the bytes written, the chunk sizes given to the
 * callback, and how stops, failures and exceptions come out. Most tests go through the fixture's
 * Download, which runs the transfer inside ReportingErrors so that a failure is recorded in
 * report_. A code of -1 there means no error was recorded. Tests that expect several failures in a
 * row clear the report before each one.
 */
#include <vector>

#include <gtest/gtest.h>

#include "QuickTimeouts.h"
#include "core/locale/Localizer.h"
#include "core/net/Http.h"
#include "core/trace/ErrorReport.h"
#include "platform/FileSystem.h"
#include "support/TempDir.h"
#include "support/TestHttpServer.h"

namespace launcher {
namespace {

constexpr const char* kKey = "LAUNCHER_GET_FILE_CONTENT_ERROR_MSG";
// The i / 251 term keeps blocks apart. With i * 7 alone the bytes would repeat every 256, so a
// repeated or swapped chunk would go unnoticed; with it, byte 0 is 0 and byte 256 is 1.
std::string Pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
    return bytes;
}

class DownloadFileTest : public ::testing::Test {
protected:
    // Downloads and returns the chunk sizes reported; `stopAfter` chunks end
    // it. A failure becomes report_'s, as the worker records it.
    std::vector<std::uint32_t> Download(const std::string& url, std::size_t stopAfter = SIZE_MAX) {
        std::vector<std::uint32_t> chunks;
        ReportingErrors(report_, [&] {
            DownloadFile(
                url, destination,
                [&](std::uint32_t bytes, bool& stop) {
                    chunks.push_back(bytes);
                    // The chunk is counted before the test, so a stopAfter of 1 stops on the very
                    // first call. The default SIZE_MAX lets the transfer run to its end.
                    stop = chunks.size() >= stopAfter;
                },
                kKey, kQuickTimeouts);
        });
        return chunks;
    }

    // Expects the download to throw and the report to begin with the text for kKey, followed by
    // the address. rfind from position 0 is a prefix test, so more detail may follow.
    void ExpectRaisedFor(const std::string& url) {
        EXPECT_THROW(Download(url), LauncherError);
        std::string expected = getL(kKey) + "\nFile: \"" + url + "\" not found\n\n";
        EXPECT_EQ(report_.Text().rfind(expected, 0), 0u) << report_.Text();
        EXPECT_GT(report_.Code(), 0);
    }

    ErrorReport report_;

    testing::TempDir folder;
    std::filesystem::path destination = folder / "Update.exe";
    // Chunk sizes depend on the volume that holds the temporary folder, so tests size their bodies
    // as multiples of this instead of fixed numbers. It needs folder to be initialized first.
    std::uint32_t chunk = platform::VolumeBlockSize(folder.path());
    testing::TestHttpServer server;
};

TEST_F(DownloadFileTest, WritesTheBodyInChunksOfTheBlockSize) {
    for (std::size_t size : {std::size_t{0}, std::size_t{chunk}, std::size_t{chunk} * 3 + chunk / 2}) {
        SCOPED_TRACE(size);
        std::string body = Pattern(size);
        std::string path = "/file" + std::to_string(size);
        server.serveBytes(path, body);
        std::vector<std::uint32_t> chunks = Download(server.url(path));
        EXPECT_EQ(testing::ReadFile(destination), body);
        // With a block of 4096, for example, the last size is 14336 bytes: three chunks of 4096
        // and one of 2048. An empty body expects no callback at all.
        std::vector<std::uint32_t> expected(size / chunk, chunk);
        if (size % chunk != 0) expected.push_back(static_cast<std::uint32_t>(size % chunk));
        EXPECT_EQ(chunks, expected);
    }
}

TEST_F(DownloadFileTest, FollowsARedirectAndWorksWithoutCallback) {
    server.serveBytes("/new", "payload");
    server.server().Get("/old", [this](const httplib::Request&, httplib::Response& response) {
        response.set_redirect(server.url("/new"));
    });
    DownloadFile(server.url("/old"), destination, nullptr, kKey, kQuickTimeouts);
    EXPECT_EQ(testing::ReadFile(destination), "payload");
}

// Stopping is not an error: nothing is thrown or recorded. The chunk being reported is already
// part of the file, so exactly one of the forty remains.
TEST_F(DownloadFileTest, StopOnTheFirstChunkLeavesExactlyOneChunk) {
    std::string body = Pattern(chunk * 40);
    server.serveBytes("/big", body);
    EXPECT_EQ(Download(server.url("/big"), 1).size(), 1u);
    EXPECT_EQ(testing::ReadFile(destination), body.substr(0, chunk));
    EXPECT_EQ(report_.Code(), -1);
}

// Unlike CDownloadFile::download, an error answer must not replace the old file, even with a body
// several chunks long.
TEST_F(DownloadFileTest, ErrorStatusRaisesBeforeTheDestinationIsTouched) {
    testing::WriteFile(destination, "previous launcher");
    for (int status : {404, 500}) {
        report_.Clear();
        std::string path = "/status" + std::to_string(status);
        server.serveStatus(path, status, std::string(3 * chunk, 'e'));
        ExpectRaisedFor(server.url(path));
        EXPECT_EQ(testing::ReadFile(destination), "previous launcher");
    }
}

// Covers a body that ends early, a server that never answers and a refused connection. The time
// bound shows that the short timeouts end the silent case.
TEST_F(DownloadFileTest, TransferFailuresRaiseTheCallersKey) {
    server.serveCutShort("/short", Pattern(chunk * 2), 100);
    testing::SilentServer silent;
    const std::string urls[] = {server.url("/short"), silent.url("/hangs"), testing::ClosedPortUrl("/refused")};
    for (const std::string& url : urls) {
        SCOPED_TRACE(url);
        report_.Clear();
        auto started = std::chrono::steady_clock::now();
        ExpectRaisedFor(url);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    }
}

TEST_F(DownloadFileTest, UnwritableDestinationRaises) {
    server.serveBytes("/file", "data");
    testing::WriteFile(folder / "plain", "a file, not a folder");
    // Neither path can be opened as a file: the first has a plain file where a folder is needed,
    // and the second is a folder itself.
    for (const auto& path : {folder / "plain" / "Update.exe", folder.path()}) {
        SCOPED_TRACE(path);
        report_.Clear();
        destination = path;
        ExpectRaisedFor(server.url("/file"));
    }
}

// UpdateCanceled must reach the caller with its own type, through both DownloadFile and
// ReportingErrors, and leave no error in the report.
TEST_F(DownloadFileTest, ExceptionFromTheCallbackPassesThrough) {
    server.serveBytes("/big", Pattern(chunk * 4));
    auto throwing = [](std::uint32_t, bool&) { throw UpdateCanceled(); };
    EXPECT_THROW(ReportingErrors(
                     report_, [&] { DownloadFile(server.url("/big"), destination, throwing, kKey, kQuickTimeouts); }),
                 UpdateCanceled);
    EXPECT_EQ(report_.Code(), -1);
}

}  // namespace
}  // namespace launcher
