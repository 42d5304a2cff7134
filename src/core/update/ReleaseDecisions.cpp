#include "core/update/ReleaseDecisions.h"

namespace launcher {

// What the running launcher reads as "no verdict" (the answer to a failed
// connection, sent on purpose).
constexpr const char* kNoVerdictAnswer = "1";

PackAnswer ClassifyPackAnswer(const std::string& answer, const LauncherSettings& settings) {
    if (answer == settings.UpdateAnswerActual) return PackAnswer::kActual;
    if (answer == settings.UpdateAnswerUpdate) return PackAnswer::kUpdate;
    if (answer == settings.UpdateAnswerCorrupted) return PackAnswer::kCorrupted;
    if (answer == settings.UpdateAnswerUnsupported) return PackAnswer::kUnsupported;
    if (answer == kNoVerdictAnswer) return PackAnswer::kNoVerdict;
    return PackAnswer::kUnknown;
}

namespace {

PackDecision ByAnswerAlone(PackAnswer answer) {
    switch (answer) {
    case PackAnswer::kActual: return {PackRoute::kCurrent};
    case PackAnswer::kUpdate: return {PackRoute::kOutdated};
    case PackAnswer::kCorrupted: return {PackRoute::kWhole};
    case PackAnswer::kUnsupported: return {PackRoute::kUnsupported};
    case PackAnswer::kNoVerdict: return {PackRoute::kNoVerdict};
    case PackAnswer::kUnknown: break;
    }
    return {PackRoute::kUnknownAnswer};
}

}  // namespace

PackDecision DecidePack(PackAnswer answer, std::optional<bool> atNewest) {
    // Refusals narrow what the launcher does, so they stand either way.
    if (!atNewest || answer == PackAnswer::kUnsupported || answer == PackAnswer::kUnknown) {
        return ByAnswerAlone(answer);
    }
    if (*atNewest) {
        // The server sees no more than this checksum: a pack at the listed
        // newest one is neither outdated nor corrupted.
        bool agrees = answer == PackAnswer::kActual || answer == PackAnswer::kNoVerdict;
        return {PackRoute::kCurrent, !agrees};
    }
    switch (answer) {
    case PackAnswer::kUpdate: return {PackRoute::kOutdated};
    case PackAnswer::kCorrupted: return {PackRoute::kWhole};
    default: return {PackRoute::kOutdated, true};
    }
}

VersionDecision DecideVersion(std::optional<bool> answerOutdated, std::optional<bool> releaseOutdated) {
    VersionDecision decision;
    decision.outdated = releaseOutdated.value_or(false);
    decision.contradictsRelease = answerOutdated && *answerOutdated != decision.outdated;
    return decision;
}

}  // namespace launcher
