/*
 * Checks the timing lines of update stages by catching the log output and reading the stage names
 * back out. LogCapture takes over the log sink for its lifetime, TimingLines keeps the lines with
 * the timing prefix, and StageNames checks their form and yields the names in the order written.
 * The same steps run with timings on and off, so the off case shows that silence comes from the
 * switch.
 */
#include <regex>
#include <stdexcept>

#include "WorkerFixture.h"
#include "core/status/UpdateStatus.h"
#include "core/trace/ErrorReport.h"
#include "core/trace/Log.h"
#include "core/update/StageTimings.h"

namespace launcher::testing {
namespace {

// Collects the core's log lines while it lives.
class LogCapture {
public:
    // The sink captures this, so the object must stay where it is while installed; the destructor
    // takes the sink out before lines_ is gone.
    LogCapture() {
        SetLogSink([this](std::string_view line) { lines_.emplace_back(line); });
    }
    ~LogCapture() { SetLogSink({}); }
    std::vector<std::string> TimingLines() const {
        std::vector<std::string> timing;
        for (const std::string& line : lines_) {
            if (line.rfind("timing: ", 0) == 0) timing.push_back(line);
        }
        return timing;
    }

private:
    std::vector<std::string> lines_;
};

// Group 1 is the stage name, lower-case letters and spaces; the two numbers vary by run and are
// matched by form alone.
const std::regex kTimingLine("timing: ([a-z ]+) at [0-9]+ ms took [0-9]+ ms");

std::vector<std::string> StageNames(const std::vector<std::string>& lines) {
    std::vector<std::string> names;
    std::smatch match;
    for (const std::string& line : lines) {
        EXPECT_TRUE(std::regex_match(line, match, kTimingLine)) << line;
        names.push_back(match[1]);
    }
    return names;
}

TEST(StageTimings, AStageThatThrowsStillWritesItsLineAndOffWritesNone) {
    for (bool enabled : {true, false}) {
        LogCapture log;
        StageTimings timings(enabled);
        EXPECT_EQ(timings.Timed("answer", [] { return 42; }), 42);
        // The lambda does nothing but throw, so without the explicit int its return type would be
        // deduced as void.
        EXPECT_THROW(timings.Timed("failing step", []() -> int { throw std::runtime_error("no"); }),
                     std::runtime_error);
        if (enabled) {
            EXPECT_EQ(StageNames(log.TimingLines()), (std::vector<std::string>{"answer", "failing step"}));
        } else {
            EXPECT_TRUE(log.TimingLines().empty());
        }
    }
}

class TimedRun : public WorkerFixture {};

// A whole run over an installation with nothing to fetch: every stage of the
// run names itself, in order, only when timings were asked for.
TEST_F(TimedRun, EveryStageOfARunIsTimedOnlyWhenAskedFor) {
    std::filesystem::create_directories(dir_ / "packs/res");
    std::filesystem::create_directories(dir_ / "game");
    std::filesystem::copy_file(LAUNCHER_EXECUTABLE, dir_ / "game/Varnel.exe");
    settings_.GamePacksNames = {"data"};
    WriteFile(dir_ / "packs/data.so", "pack bytes");
    release_.Publish();
    ServeAnswers([](const std::string& query) { return query.rfind("Pack;", 0) == 0 ? "ACTUAL!" : "1"; });
    for (bool enabled : {true, false}) {
        options_.reportTimings = enabled;
        // A new capture for each pass keeps the lines of the timed run out of the untimed one.
        LogCapture log;
        // The run ends at once instead of idling on the stop event.
        status_.StopEvent().Set();
        MakeWorker()->Run();
        ASSERT_EQ(status_.State(), UPDATE_COMPLETED) << status_.Errors().Text();
        const std::vector<std::string> expected = {"release", "launcher version", "checksums",    "pack verdicts",
                                                   "packs",   "client version",   "prerequisites"};
        EXPECT_EQ(StageNames(log.TimingLines()), enabled ? expected : std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace launcher::testing
