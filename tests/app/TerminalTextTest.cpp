// What reaches the terminal of the texts a server supplies.

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/launcher/Console.h"
#include "app/launcher/TerminalText.h"
#include "core/trace/Log.h"

namespace launcher {
namespace {

// Only the control character itself goes, so the rest of an escape sequence stays as visible text:
// ESC [31m leaves "[31m". Bytes that are not valid UTF-8 become U+FFFD instead, two of them for
// "\xc0\x9b".
TEST(TerminalText, ControlFunctionsAreDroppedAndTextIsKept) {
    struct Case {
        const char* what;
        // A std::string, so that the NUL case keeps all five of its bytes; a C string would end
        // before the "c".
        std::string in;
        std::string out;
    } cases[] = {
        {"plain text", "Update failed (003)", "Update failed (003)"},
        {"line feed and tab stay", "line one\n\tline two", "line one\n\tline two"},
        {"Cyrillic stays", "Ошибка обновления", "Ошибка обновления"},
        {"colour sequence", "\x1b[31mred\x1b[0m", "[31mred[0m"},
        {"window title", "\x1b]0;owned\x07text", "]0;ownedtext"},
        {"eight-bit CSI", "a\u009b2Jb", "a2Jb"},
        {"other C1 controls", "\u0080x\u009f", "x"},
        {"U+00A0 is no control", "a\u00a0b", "a\u00a0b"},
        {"bell", "ding\x07", "ding"},
        {"carriage return would overwrite the line", "safe\rEVIL", "safeEVIL"},
        {"backspace and NUL", std::string("a\bb\0c", 5), "abc"},
        {"delete", "a\177b", "ab"},
        {"raw C1 byte is invalid UTF-8", "a\2332J", "a\ufffd2J"},
        {"cut sequence", "end\xd0", "end\ufffd"},
        {"overlong escape", "\xc0\x9b", "\ufffd\ufffd"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PrintableText(c.in), c.out) << c.what;
    }
}

// Line feed and tab, which PrintableText keeps, each become a space here, while ESC leaves nothing
// behind.
TEST(TerminalText, OneLineTextKeepsToOneLine) { EXPECT_EQ(PrintableLine("a\nb\tc\x1b[2Kd"), "a b c[2Kd"); }

TEST(TerminalText, ConsoleAndDiagnosticsPrintOnlyPrintableText) {
    auto console = std::make_shared<Console>(false);

    ::testing::internal::CaptureStdout();
    // CR LF comes out as one space, and the closing newline is added by the console.
    console->ShowStatus("Downloading\x1b[2J\r\nnow");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Downloading[2J now\n");

    ::testing::internal::CaptureStderr();
    // Unlike the status, an error keeps its inner line feed.
    console->Error("report\x1b]2;title\x07\n(003)");
    {
        // The sink is destroyed before the captured text is read, so whatever it writes until then
        // is compared.
        ConsoleLogSink sink(console);
        LogLine("entry \x1b[1;1Hname skipped");
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "report]2;title\n(003)\nentry [1;1Hname skipped\n");
}

}  // namespace
}  // namespace launcher
