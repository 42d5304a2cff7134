/*
 * Pins down the text exchanged with the update server: the exact question URLs, the decoding of
 * UTF-16 answers and the reading of version numbers from them.
 */
#include <gtest/gtest.h>

#include "core/protocol/ServerQuestions.h"
#include "support/Utf16.h"

namespace launcher {
namespace {

using testing::Utf16;

TEST(ServerQuestionsTest, QuestionsAreJoinedExactly) {
    const std::string base = "http://127.0.0.1:8080/";
    EXPECT_EQ(LauncherQuestion(base, "info.php?", "1.2.3.4"), base + "info.php?1.2.3.4;Launcher");
    EXPECT_EQ(ClientQuestion(base, "info.php?", "0.9.0.12"), base + "info.php?0.9.0.12;Client");
    // The checksum is written as eight upper-case hex digits, so its leading zeros stay.
    EXPECT_EQ(PackQuestion(base, "info.php?", "data", 0x00ABCDEF), base + "info.php?Pack;data;00ABCDEF");
}

TEST(ServerQuestionsTest, AnswersAreUtf16AndCutAt1024Bytes) {
    EXPECT_EQ(DecodeServerAnswer(Utf16("ACTUAL!")), "ACTUAL!");
    EXPECT_EQ(DecodeServerAnswer("1"), "");                  // half a code unit
    EXPECT_EQ(DecodeServerAnswer(Utf16("12") + "3"), "12");  // odd length
    EXPECT_EQ(DecodeServerAnswer(""), "");
    // 600 characters take 1200 bytes; the first 1024 hold 512 of them.
    EXPECT_EQ(DecodeServerAnswer(Utf16(std::string(600, 'x'))), std::string(512, 'x'));
}

TEST(ServerQuestionsTest, VersionAnswersReadLikeWcstol) {
    struct Case {
        const char* answer;
        int value;
    };
    // Leading blanks and a sign are accepted, reading stops at the first non-digit, no digits give
    // 0, and too large a value is held at 2147483647.
    const Case cases[] = {
        {"1", 1}, {"0", 0}, {"  -7", -7}, {"+3abc", 3}, {"", 0}, {"ACTUAL!", 0}, {"99999999999", 2147483647}};
    for (const Case& c : cases) EXPECT_EQ(ParseVersionAnswer(c.answer), c.value) << c.answer;
}

}  // namespace
}  // namespace launcher
