// Every request ends by its limit or the run's cancel flag, however slowly
// the server sends: a deadline for bounded answers, a rate floor for files.

#include <chrono>
#include <functional>
#include <optional>
#include <ostream>
#include <thread>

#include <gtest/gtest.h>

#include "core/net/Http.h"
#include "core/net/SlowServers.h"
#include "core/net/TransferGuard.h"
#include "core/status/UpdateStatus.h"
#include "core/trace/ErrorReport.h"
#include "support/RawSocketServer.h"
#include "support/TempDir.h"
#include "support/TestHttpServer.h"

namespace launcher {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// ---- The guard alone, on a clock of its own ----

// Bytes received by `ms` milliseconds after the start.
using Arrivals = std::function<std::uint64_t(int ms)>;

// Checks every 50 ms, as a request would, until `untilMs`; the time of the
// first verdict to end the request, or nullopt.
std::optional<int> FirstEnd(const TransferLimit& limit, const Arrivals& arrivals, int untilMs) {
    const Clock::time_point start{};
    TransferGuard guard(limit, start);
    for (int ms = 0; ms <= untilMs; ms += 50) {
        if (guard.Check(start + std::chrono::milliseconds(ms), arrivals(ms))) return ms;
    }
    return std::nullopt;
}

struct GuardCase {
    const char* name;
    TransferLimit limit;
    Arrivals arrivals;
    std::optional<int> endsAtMs;
};

std::ostream& operator<<(std::ostream& out, const GuardCase& c) { return out << c.name; }

const TransferLimit kFloor{.floorBytes = 1000, .floorWindow = 2000ms};

const GuardCase kGuardCases[] = {
    {"deadline_passes_whatever_arrives", {.deadline = 1000ms}, [](int ms) { return ms * 1000u; }, 1000},
    {"no_limit_never_ends", {}, [](int) { return 0u; }, std::nullopt},
    {"steady_above_the_floor", kFloor, [](int ms) { return ms * 1u; }, std::nullopt},
    {"silent_server_ends_after_one_window", kFloor, [](int) { return 0u; }, 2000},
    {"trickle_under_the_floor", kFloor, [](int ms) { return ms / 500 * 2u; }, 2000},
    {"slow_start_then_enough_in_time", kFloor, [](int ms) { return ms < 1900 ? 0u : 5000u + ms; }, std::nullopt},
    // Whatever came earlier does not carry a server that has gone quiet.
    {"burst_then_silence_ends_a_window_later", kFloor, [](int ms) { return ms < 3000 ? ms * 10u : 30000u; }, 5000},
};

class TransferGuardTest : public ::testing::TestWithParam<GuardCase> {};

TEST_P(TransferGuardTest, EndsTheRequestWhenItsLimitPasses) {
    const GuardCase& c = GetParam();
    std::optional<int> end = FirstEnd(c.limit, c.arrivals, 8000);
    ASSERT_EQ(end.has_value(), c.endsAtMs.has_value()) << (end ? *end : -1);
    // A sample can lie a 32nd of the window before the window's start.
    if (end) EXPECT_NEAR(*end, *c.endsAtMs, 100);
}

INSTANTIATE_TEST_SUITE_P(Table, TransferGuardTest, ::testing::ValuesIn(kGuardCases),
                         [](const ::testing::TestParamInfo<GuardCase>& row) { return std::string(row.param.name); });

TEST(TransferGuardText, SaysWhichLimitPassed) {
    TransferGuard late({.deadline = 1000ms}, Clock::time_point{});
    EXPECT_EQ(late.Check(Clock::time_point{} + 1000ms, 0), "no complete answer within 1000 ms");
    TransferGuard slow(kFloor, Clock::time_point{});
    EXPECT_EQ(slow.Check(Clock::time_point{} + 2000ms, 999), "less than 1000 bytes in 2000 ms");
}

// ---- Every kind of request against a server on 127.0.0.1 that trickles ----

enum class Outcome { NoAnswer, Failed, Completed };

std::ostream& operator<<(std::ostream& out, Outcome outcome) {
    const char* names[] = {"no answer", "failed", "completed"};
    return out << names[static_cast<int>(outcome)];
}

// Limits far apart, so that the time a request took tells which one ended it.
const HttpTimeouts kTestLimits{
    .connect = 2000ms, .shortAnswer = 500ms, .document = 1500ms, .floorBytes = 4096, .floorWindow = 1000ms};

using Request = std::function<Outcome(const std::string& url, const std::filesystem::path& file, const HttpTimeouts&)>;

struct RequestKind {
    const char* name;
    bool tricklesHeaders;  // else the body, after whole headers
    std::chrono::milliseconds HttpTimeouts::*limit;
    Request request;
    Outcome whenTrickled;
};

std::ostream& operator<<(std::ostream& out, const RequestKind& kind) { return out << kind.name; }

Outcome ShortAnswerOutcome(const std::optional<ShortAnswer>& answer) {
    return answer ? Outcome::Completed : Outcome::NoAnswer;
}

Outcome Downloaded(const std::function<void()>& download) {
    try {
        download();
        return Outcome::Completed;
    } catch (const HttpError&) {
        return Outcome::Failed;
    }
}

const RequestKind kRequestKinds[] = {
    {"server_question", false, &HttpTimeouts::shortAnswer,
     [](const std::string& url, const std::filesystem::path&, const HttpTimeouts& limits) {
         return ShortAnswerOutcome(FetchShortAnswer(url, 1024, limits));
     },
     Outcome::NoAnswer},
    {"release_manifest", false, &HttpTimeouts::document,
     [](const std::string& url, const std::filesystem::path&, const HttpTimeouts& limits) {
         return ShortAnswerOutcome(FetchShortAnswer(url, (std::size_t{4} << 20) + 1, limits));
     },
     Outcome::NoAnswer},
    {"head_request", true, &HttpTimeouts::shortAnswer,
     [](const std::string& url, const std::filesystem::path&, const HttpTimeouts& limits) {
         return HeadStatus(url, limits) == -1 ? Outcome::NoAnswer : Outcome::Completed;
     },
     Outcome::NoAnswer},
    {"header_request", true, &HttpTimeouts::shortAnswer,
     [](const std::string& url, const std::filesystem::path&, const HttpTimeouts& limits) {
         HttpHeaders headers;
         return GetHttpHeaders(url, headers, limits) == 0 ? Outcome::NoAnswer : Outcome::Completed;
     },
     Outcome::NoAnswer},
    {"settings_file", false, &HttpTimeouts::document,
     [](const std::string& url, const std::filesystem::path& file, const HttpTimeouts& limits) {
         return Downloaded([&] { CDownloadFile::download(url, file, limits, std::uint64_t{4} << 20); });
     },
     Outcome::Failed},
    {"file_of_any_size", false, &HttpTimeouts::floorWindow,
     [](const std::string& url, const std::filesystem::path& file, const HttpTimeouts& limits) {
         return Downloaded([&] { CDownloadFile::download(url, file, limits); });
     },
     Outcome::Failed},
    {"worker_download", false, &HttpTimeouts::floorWindow,
     [](const std::string& url, const std::filesystem::path& file, const HttpTimeouts& limits) {
         try {
             DownloadFile(url, file, nullptr, "INTERNET_ERROR_MSG", limits);
             return Outcome::Completed;
         } catch (const UpdateCanceled&) {
             throw;
         } catch (const LauncherError&) {
             return Outcome::Failed;
         }
     },
     Outcome::Failed},
};

class TricklingServerTest : public ::testing::TestWithParam<RequestKind> {
protected:
    // The run this thread's requests belong to.
    UpdateStatus status_;
    CancelScope cancelScope_{status_};

    // Two bytes a second, as the attack that held a start for minutes.
    testing::RawSocketServer server_{{.bytes = GetParam().tricklesHeaders
                                                   ? "HTTP/1.1 200 OK\r\nX-Slow: "
                                                   : "HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n",
                                      .ending = testing::RawEnding::Trickle,
                                      .tricklePause = 500ms}};
    testing::TempDir folder_;
    std::filesystem::path file_ = folder_ / "download";
};

TEST_P(TricklingServerTest, EndsByTheLimitSizedForWhatItFetches) {
    const RequestKind& kind = GetParam();
    const auto started = Clock::now();
    EXPECT_EQ(kind.request(server_.url("/file"), file_, kTestLimits), kind.whenTrickled);
    const auto took = Clock::now() - started;
    // Not before its own limit: a shorter one did not end it. The trickle
    // itself would take days.
    EXPECT_GE(took, kTestLimits.*kind.limit);
    EXPECT_LT(took, 20s);
}

TEST_P(TricklingServerTest, CancelFlagEndsItWithinASecond) {
    const RequestKind& kind = GetParam();
    // Long limits: only the cancel can end the request soon.
    const HttpTimeouts defaults;
    Clock::time_point canceledAt;
    std::thread canceler([&] {
        std::this_thread::sleep_for(300ms);
        canceledAt = Clock::now();
        status_.SetCancel(true);
    });
    EXPECT_THROW(kind.request(server_.url("/file"), file_, defaults), UpdateCanceled);
    const auto ended = Clock::now();
    canceler.join();
    // A bound, not a benchmark: generous for a loaded machine.
    EXPECT_LT(ended - canceledAt, 3s);
}

// A server that passed one limit of a run fails the run's later requests to
// it at once, with the verdict of the first; without the run's record each
// request waited out its own limit again. Another server is asked as ever,
// and one the player retries gets its full limits back.
TEST_P(TricklingServerTest, ServerThatPassedALimitIsNotAskedAgainInTheRun) {
    const RequestKind& kind = GetParam();
    SlowServers slowServers;
    HttpTimeouts limits = kTestLimits;
    limits.slowServers = &slowServers;
    const std::chrono::milliseconds limit = kTestLimits.*kind.limit;

    auto started = Clock::now();
    EXPECT_EQ(kind.request(server_.url("/file"), file_, limits), kind.whenTrickled);
    EXPECT_GE(Clock::now() - started, limit);
    EXPECT_TRUE(slowServers.Missed(server_.url("/")));

    started = Clock::now();
    EXPECT_EQ(kind.request(server_.url("/another/file?query"), file_, limits), kind.whenTrickled);
    EXPECT_LT(Clock::now() - started, limit / 2);
    EXPECT_EQ(server_.connections(), 1);

    testing::TestHttpServer working;
    working.serveBytes("/file", "an answer");
    EXPECT_EQ(kind.request(working.url("/file"), file_, limits), Outcome::Completed);

    slowServers.Forget(server_.url("/file"));
    started = Clock::now();
    EXPECT_EQ(kind.request(server_.url("/file"), file_, limits), kind.whenTrickled);
    EXPECT_GE(Clock::now() - started, limit);
    EXPECT_EQ(server_.connections(), 2);
}

INSTANTIATE_TEST_SUITE_P(Table, TricklingServerTest, ::testing::ValuesIn(kRequestKinds),
                         [](const ::testing::TestParamInfo<RequestKind>& row) { return std::string(row.param.name); });

struct ServerCase {
    const char* url;
    const char* server;
};

TEST(ServerOfTest, SchemeHostAndPortTellServersApart) {
    const ServerCase cases[] = {
        {"http://Example.ORG:8080/patch/a.torrent?x", "http://example.org:8080"},
        {"http://example.org:8080", "http://example.org:8080"},
        {"http://example.org?Pack;a", "http://example.org"},
        {"https://user:secret@example.org/info.php", "https://example.org"},
        {"http://127.0.0.1:1/", "http://127.0.0.1:1"},
        {"http://[::1]:80/x", "http://[::1]:80"},
    };
    for (const ServerCase& c : cases) EXPECT_EQ(ServerOf(c.url), c.server) << c.url;
    EXPECT_NE(ServerOf("http://example.org:8080/"), ServerOf("http://example.org:8081/"));
    EXPECT_NE(ServerOf("http://example.org/"), ServerOf("https://example.org/"));
}

TEST(RateFloorTest, SlowDownloadAboveTheFloorCompletes) {
    testing::TestHttpServer server;
    testing::TempDir folder;
    // 16 KiB a second for 2.5 s: four times the floor, and longer than its window.
    const std::string body(40960, 'p');
    server.serveSlowly("/file", body, 40, 62ms);
    DownloadFile(server.url("/file"), folder / "file", nullptr, "INTERNET_ERROR_MSG", kTestLimits);
    EXPECT_EQ(testing::ReadFile(folder / "file"), body);
}

}  // namespace
}  // namespace launcher
