/*
 * Pins three decisions as tables: how an answer text is read, what to do with a pack, and whether
 * a version is outdated. The PackAnswer that the first yields is what DecidePack weighs against
 * the release. Where the release lists a checksum or version, it has the last word on current or
 * outdated, and an answer that claims the opposite is flagged as a contradiction.
 */
#include <gtest/gtest.h>

#include "core/update/ReleaseDecisions.h"

namespace launcher {
namespace {

TEST(ReleaseDecisionsTest, AnswersAreReadByTheSettingsTexts) {
    LauncherSettings settings;
    // Replacing the settings text for "actual" shows that the text comes from the settings: "OK"
    // now reads as kActual and "ACTUAL!" as kUnknown. The bare "1" is not an unknown text but
    // kNoVerdict.
    settings.UpdateAnswerActual = "OK";
    struct Case {
        const char* answer;
        PackAnswer read;
    } cases[] = {{"OK", PackAnswer::kActual},
                 {"ACTUAL!", PackAnswer::kUnknown},
                 {"UPDATE!", PackAnswer::kUpdate},
                 {"CORRUPTED!", PackAnswer::kCorrupted},
                 {"UNSUPPORTED!", PackAnswer::kUnsupported},
                 {"1", PackAnswer::kNoVerdict},
                 {"ERROR!", PackAnswer::kUnknown},
                 {"", PackAnswer::kUnknown}};
    for (const Case& c : cases) EXPECT_EQ(ClassifyPackAnswer(c.answer, settings), c.read) << c.answer;
}

TEST(ReleaseDecisionsTest, ThePackIsCurrentExactlyWhenTheReleaseSaysSo) {
    // Three states of what the release says: empty when it lists no checksum, true when the pack
    // matches the newest one, false when it does not.
    const std::optional<bool> unlisted, atNewest = true, behind = false;
    struct Case {
        PackAnswer answer;
        std::optional<bool> listed;
        PackRoute route;
        bool contradiction;
    } cases[] = {
        // The answer alone decides where the release lists no checksum.
        {PackAnswer::kActual, unlisted, PackRoute::kCurrent, false},
        {PackAnswer::kUpdate, unlisted, PackRoute::kOutdated, false},
        {PackAnswer::kCorrupted, unlisted, PackRoute::kWhole, false},
        {PackAnswer::kNoVerdict, unlisted, PackRoute::kNoVerdict, false},
        // A pack at the newest checksum.
        {PackAnswer::kActual, atNewest, PackRoute::kCurrent, false},
        {PackAnswer::kNoVerdict, atNewest, PackRoute::kCurrent, false},
        {PackAnswer::kUpdate, atNewest, PackRoute::kCurrent, true},
        {PackAnswer::kCorrupted, atNewest, PackRoute::kCurrent, true},
        // A pack behind it: the forged "current" and "no verdict" change nothing.
        {PackAnswer::kActual, behind, PackRoute::kOutdated, true},
        {PackAnswer::kNoVerdict, behind, PackRoute::kOutdated, true},
        {PackAnswer::kUpdate, behind, PackRoute::kOutdated, false},
        {PackAnswer::kCorrupted, behind, PackRoute::kWhole, false},
        // Refusals stop the run either way.
        {PackAnswer::kUnsupported, atNewest, PackRoute::kUnsupported, false},
        {PackAnswer::kUnknown, behind, PackRoute::kUnknownAnswer, false},
    };
    for (const Case& c : cases) {
        PackDecision decision = DecidePack(c.answer, c.listed);
        EXPECT_EQ(decision.route, c.route) << static_cast<int>(c.answer) << " " << c.listed.value_or(2);
        EXPECT_EQ(decision.contradictsRelease, c.contradiction) << static_cast<int>(c.answer);
    }
}

// The release alone sets outdated, and an empty release counts as not outdated. A contradiction
// needs an answer that is present and differs from that result: {current, outdated} gives outdated
// with a contradiction, {none, outdated} gives outdated without one, and {outdated, none} stays
// not outdated but is flagged.
TEST(ReleaseDecisionsTest, AVersionIsOutdatedExactlyWhenTheReleaseListsAnotherOne) {
    const std::optional<bool> none, outdated = true, current = false;
    struct Case {
        std::optional<bool> answer, release;
        bool outdated, contradiction;
    } cases[] = {
        {outdated, outdated, true, false}, {current, outdated, true, true},  {none, outdated, true, false},
        {current, current, false, false},  {outdated, current, false, true}, {outdated, none, false, true},
        {current, none, false, false},     {none, none, false, false},
    };
    for (const Case& c : cases) {
        VersionDecision decision = DecideVersion(c.answer, c.release);
        EXPECT_EQ(decision.outdated, c.outdated);
        EXPECT_EQ(decision.contradictsRelease, c.contradiction);
    }
}

}  // namespace
}  // namespace launcher
