/*
 * Raises errors through traced functions and checks what a report keeps of them. RaiseError
 * throws, with the message key, the code and the trace inside the exception; ReportingErrors,
 * called through the fixture's Run, copies them into the report and lets the exception go on to
 * the caller. The last test covers the stack of traced calls that the trace is built from.
 */
#include <thread>

#include <gtest/gtest.h>

#include "core/locale/Localizer.h"
#include "core/trace/CallTrace.h"
#include "core/trace/ErrorReport.h"

namespace launcher {
namespace {

// A run's report, recording what reaches the run's top as the worker does.
class ErrorReportTest : public ::testing::Test {
protected:
    template <typename Step>
    void Run(Step step) {
        ReportingErrors(report_, step);
    }

    ErrorReport report_;
};

// Two traced functions, one calling the other, give a trace with two entries whose order can be
// checked.
[[noreturn]] void InnerStage(const char* key, int line) {
    TRACE_FUNCTION();
    RaiseError(key, line);
}

void OuterStage(const char* key, int line) {
    TRACE_FUNCTION();
    InnerStage(key, line);
}

TEST_F(ErrorReportTest, NestedRaiseListsOutermostFirstAndSetsCode) {
    EXPECT_THROW(Run([] { OuterStage("UNKNOWN_ERROR_MSG", 1475); }), LauncherError);
    EXPECT_EQ(report_.Code(), 1475);
    std::string report = report_.Text();
    std::string expectedStart =
        "(007) An unknown error has occured during the client update!\n"
        "Downloader could be blocked because of wrong administration rights.\n\n";
    // Searching backwards from position 0 can only match at the start, so this is a prefix check.
    ASSERT_EQ(report.rfind(expectedStart, 0), 0u) << report;
    std::string trace = report.substr(expectedStart.size());
    // The text stops before the line number, which would change with any edit above the functions.
    std::size_t outer = trace.find("launcher::{anonymous}::OuterStage() (tests/core/trace/ErrorReportTest, line ");
    std::size_t inner = trace.find("launcher::{anonymous}::InnerStage() (tests/core/trace/ErrorReportTest, line ");
    EXPECT_NE(outer, std::string::npos) << trace;
    EXPECT_NE(inner, std::string::npos) << trace;
    EXPECT_LT(outer, inner);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), '\n'), 2);
}

TEST_F(ErrorReportTest, SecondRaiseKeepsFirstCodeAndDropsMessage) {
    EXPECT_THROW(Run([] { RaiseError("FILEACCESS_ERROR_MSG", 100); }), LauncherError);
    EXPECT_THROW(Run([] { OuterStage("UPDATE_ERROR_MSG", 200); }), LauncherError);
    EXPECT_EQ(report_.Code(), 100);
    // After the second error the text starts with the two newlines that normally follow a message:
    // neither message is left, only the new trace.
    EXPECT_EQ(report_.Text().rfind("\n\nlauncher::", 0), 0u) << report_.Text();
    // A new run's first error is its own.
    report_.Clear();
    EXPECT_THROW(Run([] { OuterStage("UPDATE_ERROR_MSG", 200); }), LauncherError);
    EXPECT_EQ(report_.Code(), 200);
    EXPECT_EQ(report_.Text().rfind(getL("UPDATE_ERROR_MSG") + "\n\nlauncher::", 0), 0u) << report_.Text();
}

// Raising writes nothing: what the report needs travels with the exception,
// its trace taken where it was thrown.
TEST_F(ErrorReportTest, RaiseCarriesItsKeyCodeAndTrace) {
    try {
        OuterStage("UPDATE_ERROR_MSG", 1959);
        FAIL() << "no throw";
    } catch (const RaisedError& error) {
        EXPECT_EQ(error.Message(), "UPDATE_ERROR_MSG");
        EXPECT_EQ(error.Code(), 1959);
        EXPECT_NE(error.Trace().find("InnerStage()"), std::string::npos) << error.Trace();
    }
    // The error was caught here without passing through Run, so the report still has its initial
    // code and no text.
    EXPECT_EQ(report_.Code(), -1);
    EXPECT_EQ(report_.Text(), "");
}

TEST_F(ErrorReportTest, UnknownKeyIsTheMessageAndEmptyStackGivesNoTrace) {
    // A new thread has no traced calls yet, so the message is followed by nothing but its two
    // newlines.
    std::thread([this] { EXPECT_THROW(Run([] { RaiseError("ready text: disk full", 7); }), LauncherError); }).join();
    EXPECT_EQ(report_.Text(), "ready text: disk full\n\n");
    EXPECT_EQ(report_.Take(), "ready text: disk full\n\n");
    EXPECT_EQ(report_.Text(), "");
}

TEST_F(ErrorReportTest, ErrorBoxShowsLowerCaseHexCode) {
    // 1959 is 7 * 256 + 10 * 16 + 7, hence 7a7. A negative code is shown as its 32-bit unsigned
    // pattern.
    EXPECT_EQ(FormatErrorBox("msg", 1959), "msg\n(Error 0x7a7)");
    EXPECT_EQ(FormatErrorBox("msg", -1), "msg\n(Error 0xffffffff)");
}

void Recurse(int depth) {
    TRACE_FUNCTION();
    if (depth > 1)
        Recurse(depth - 1);
    else
        EXPECT_EQ(CountedTraceFrames(), kTraceMaxCounted);
}

TEST_F(ErrorReportTest, StackCountsAtMost99FramesAndStaysBalanced) {
    std::thread([] {
        // Of 150 nested calls 51 are beyond the limit and not counted. They must not be subtracted
        // on the way out either, or the count would end below zero.
        Recurse(150);
        EXPECT_EQ(CountedTraceFrames(), 0);
        TRACE_FUNCTION();
        EXPECT_EQ(CountedTraceFrames(), 1);
    }).join();
}

}  // namespace
}  // namespace launcher
