/*
 * Sends log lines from four threads to an installed sink, then removes the sink and checks that
 * the next line goes to standard error instead.
 */
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/trace/Log.h"

namespace launcher {
namespace {

TEST(LogTest, LinesReachTheInstalledSinkWholeAndStandardErrorAfterwards) {
    std::vector<std::string> lines;
    // The vector has no lock, so the test relies on LogLine calling the sink for one line at a
    // time.
    SetLogSink([&lines](std::string_view line) { lines.emplace_back(line); });
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 100; ++i) LogLine("thread " + std::to_string(t) + " line " + std::to_string(i));
        });
    }
    for (std::thread& thread : threads) thread.join();
    // An empty sink restores standard error, so the later line must leave the count at 4 * 100 =
    // 400.
    SetLogSink({});
    ASSERT_EQ(lines.size(), 400u);
    for (const std::string& line : lines) EXPECT_EQ(line.rfind("thread ", 0), 0u) << line;

    ::testing::internal::CaptureStderr();
    LogLine("to the terminal");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "to the terminal\n");
    EXPECT_EQ(lines.size(), 400u);
}

}  // namespace
}  // namespace launcher
