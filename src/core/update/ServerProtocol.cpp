// The update worker's questions to the update server and what it makes of the
// answers.

#include "core/locale/Localizer.h"
#include "core/net/Http.h"
#include "core/status/UpdateStatus.h"
#include "core/status/UserQuestion.h"
#include "core/trace/CallTrace.h"
#include "core/trace/ErrorReport.h"
#include "core/trace/Log.h"
#include "core/update/ReleaseDecisions.h"
#include "core/update/ServerQuestions.h"
#include "core/update/UpdateThread.h"
#include "platform/ExecutableVersion.h"
#include "platform/FileSystem.h"
#include "platform/Ping.h"

namespace launcher {

namespace {

// What a version question reads as without an answer: ParseVersionAnswer("1"),
// "current". The state already tells the run why it stops; "outdated" would
// start a download from a server that cannot be reached.
constexpr int kVersionWithoutAnswer = 1;

}  // namespace

// Plain joining without separators or escaping: the settings must end as the query needs, and the
// query must already be encoded.
std::string CUpdateThread::QuestionUrl(const std::string& query) const {
    return settings_.currentUpdateUrl + settings_.InfoUrl + query;
}

// Tries until there is an answer, a definite failure or a refusal by the player. A body comes back
// for status 200 alone. An empty result means the state has already been set to failed or
// canceled, so callers just pass it on and need not report anything.
std::optional<std::string> CUpdateThread::FetchFromServer(const std::string& url, std::size_t maxBytes) {
    TRACE_FUNCTION();
    for (;;) {
        std::optional<ShortAnswer> answer;
        try {
            answer = FetchShortAnswer(url, maxBytes);
        } catch (const HttpError&) {
            RaiseError("INTERNET_ERROR_MSG", __LINE__);
        }
        if (answer) {
            if (answer->status != 200) {
                RaiseError("INTERNET_ERROR_MSG", __LINE__);
            }
            return std::move(answer->body);
        }
        // The ping tells a dead connection from a dead update server. A function given in the
        // options takes the place of the platform's ping; both return -1 for no reply.
        int reply = options_.ping ? options_.ping(settings_.endpoints.pingHost)
                                  : platform::PingHost(settings_.endpoints.pingHost);
        if (reply != -1) {
            // The internet answers; only the update server is down.
            SetState(UPDATE_FAILED, -1);
            return std::nullopt;
        }
        // No reply from the ping host either, so the connection itself is probably down and the
        // player may mend it and retry. Retry goes round the loop with the same address; any other
        // choice cancels the update.
        int choice = ShowMessageDialog(getL("Error"), getL("INTERNET_ERROR_MSG") + "\r\n" + url);
        if (choice != kDialogRetry) {
            SetState(UPDATE_CANCELED, -1);
            return std::nullopt;
        }
    }
}

// Limits the body to kMaxAnswerBytes and decodes it. Empty means there was no answer, which
// callers must keep apart from an answer whose text is empty.
std::optional<std::string> CUpdateThread::AskServer(const std::string& url) {
    TRACE_FUNCTION();
    std::optional<std::string> body = FetchFromServer(url, kMaxAnswerBytes);
    if (!body) return std::nullopt;
    return DecodeServerAnswer(*body);
}

void CUpdateThread::NoteContradiction(const std::string& question, const std::string& answer,
                                      const std::string& releaseSays) {
    TRACE_FUNCTION();
    std::string line = "the update server's answer to the " + question + " question (\"" + answer +
                       "\") contradicts the signed release (" + releaseSays + "); the release decides";
    // The set keeps the lines already logged, so the same question with the same answer and
    // release text is logged once however often it is asked. A different answer makes a new line.
    if (contradictions_.insert(line).second) LogLine(line);
}

// Null both when no release is loaded and when the file is not listed under this role; callers
// treat the two alike. The lookup path includes the patch store prefix, as the release lists its
// files that way.
const ReleaseFile* CUpdateThread::ListedExecutable(const std::string& fileName, ReleaseRole role) const {
    return release_ ? release_->FindAs(settings_.PatchStoreUrl + fileName, role) : nullptr;
}

// Returns 0 for outdated and 1 for current, the same meaning as the parsed server answer.
int CUpdateThread::CheckLauncherVersion() {
    TRACE_FUNCTION();
    SetState(LAUNCHER_CHECKING, -1);
    platform::FileVersion version = platform::ReadExecutableVersion(options_.launcherExecutable);
    std::string url = LauncherQuestion(settings_.currentUpdateUrl, settings_.InfoUrl, version.ToString());
    std::optional<std::string> answer = AskServer(url);
    if (!answer) return kVersionWithoutAnswer;
    const ReleaseFile* updater = ListedExecutable(settings_.UpdaterFilename, ReleaseRole::Updater);
    // Left empty without a listed updater, so that DecideVersion can tell "no entry" from "not
    // newer".
    std::optional<bool> releaseOutdated;
    if (updater) releaseOutdated = updater->version->parts > version.parts;
    VersionDecision decision = DecideVersion(ParseVersionAnswer(*answer) == 0, releaseOutdated);
    if (decision.contradictsRelease) {
        NoteContradiction("launcher version", *answer,
                          updater ? "updater " + updater->version->ToString() + ", this launcher " + version.ToString()
                                  : "no updater listed");
    }
    return decision.outdated ? 0 : 1;
}

// Uses the same 0 and 1 as CheckLauncherVersion, but the release can call for a client download
// even when the server gives no answer.
int CUpdateThread::CheckClientVersion() {
    TRACE_FUNCTION();
    SetState(CLIENT_CHECKING, -1);
    auto client = platform::JoinSetting(workingFolder_, settings_.GameFolder, settings_.GameFilename);
    platform::FileVersion version = platform::ReadExecutableVersion(client);
    // Without a version there is nothing to ask about, so the client counts as outdated and no
    // question is sent.
    if (version.IsZero()) {
        return 0;
    }
    const ReleaseFile* listed = ListedExecutable(settings_.GameFilename, ReleaseRole::Client);
    std::optional<bool> releaseOutdated;
    // Tests for a difference, not for a newer version, so a release can also take the client back.
    // Installed 1.5 with 1.4 listed is outdated, and so is 1.5 against 1.5 when the file sizes
    // differ, which catches a damaged or cut file.
    if (listed) releaseOutdated = listed->version->parts != version.parts || platform::FileSize(client) != listed->size;
    std::string url = ClientQuestion(settings_.currentUpdateUrl, settings_.InfoUrl, version.ToString());
    std::optional<std::string> answer = AskServer(url);
    if (!answer) {
        // The game stays playable when only this answer is missing, unless
        // the release already says the client must change.
        return releaseOutdated.value_or(false) && !RunCanceled() ? 0 : kVersionWithoutAnswer;
    }
    VersionDecision decision = DecideVersion(ParseVersionAnswer(*answer) == 0, releaseOutdated);
    if (decision.contradictsRelease) {
        NoteContradiction("client version", *answer,
                          listed ? "client " + listed->version->ToString() + ", installed " + version.ToString()
                                 : "no client listed");
    }
    return decision.outdated ? 0 : 1;
}

// Asks the server about one pack and weighs the answer against the newest checksum in the release.
// The pack's checksum must be in checksums_ beforehand, as it goes into both the question and the
// comparison.
PackVerdict CUpdateThread::CheckPackTopicality(const std::string& name) {
    TRACE_FUNCTION();
    std::string url = PackQuestion(settings_.currentUpdateUrl, settings_.InfoUrl, name, checksums_[name]);
    std::optional<std::string> asked = AskServer(url);
    if (!asked) {
        return PackVerdict::kNoAnswer;
    }
    const ReleasePack* listed = release_ ? release_->FindPack(name) : nullptr;
    // Has three states: true or false when the release lists a checksum for this pack, empty when
    // there is no release, no such pack or no checksum.
    std::optional<bool> atNewest;
    if (listed && listed->checksum) atNewest = *listed->checksum == checksums_[name];
    PackDecision decision = DecidePack(ClassifyPackAnswer(*asked, settings_), atNewest);
    // The message reads the listed checksum directly, so DecidePack may report a contradiction
    // only when `atNewest` is set.
    if (decision.contradictsRelease) {
        NoteContradiction("pack " + name, *asked,
                          "newest checksum " + ChecksumHex(*listed->checksum) + ", this pack " + ChecksumText(name));
    }
    switch (decision.route) {
    case PackRoute::kCurrent: return PackVerdict::kCurrent;
    // Whether the release knew the pack's newest checksum also settles who decides if a patch
    // exists.
    case PackRoute::kOutdated: return PatchOrWhole(name, atNewest.has_value());
    case PackRoute::kWhole: return PackVerdict::kWhole;
    case PackRoute::kNoVerdict: return PackVerdict::kNoAnswer;
    // RaiseError does not return, so this case does not run on into the next one. The unknown
    // answer leaves the switch and is raised as a connection error below.
    case PackRoute::kUnsupported: RaiseError("UNSUPPORTED_ERROR_MSG", __LINE__);
    case PackRoute::kUnknownAnswer: break;
    }
    RaiseError("INTERNET_ERROR_MSG", __LINE__);
}

// Chooses between a patch and the whole pack for an outdated one. `releaseDecides` may be true
// only with a release loaded, because the release is used without a check.
PackVerdict CUpdateThread::PatchOrWhole(const std::string& name, bool releaseDecides) {
    TRACE_FUNCTION();
    // The name carries the checksum of the pack as it is now, so a patch is found by the version
    // it starts from. Pack "data" with checksum text 1a2b3c4d and extension ".torrent" gives
    // "data.1a2b3c4d.torrent".
    std::string torrent = name + "." + ChecksumText(name) + settings_.TorrentExt;
    if (releaseDecides) {
        // A patch exists exactly when the release lists its torrent.
        return release_->FindAs(settings_.PatchStoreUrl + torrent, ReleaseRole::Torrent) ? PackVerdict::kPatch
                                                                                         : PackVerdict::kWhole;
    }
    // The patch is fetched when its torrent is already here or the patch
    // store has it; otherwise the pack comes whole.
    if (platform::Exists(InTemp(torrent))) {
        return PackVerdict::kPatch;
    }
    // Asks for the status alone, without fetching the torrent. Any status other than 200 falls
    // back to the whole pack, which needs no patch to exist.
    const bool patchStored = HeadStatus(settings_.currentUpdateUrl + settings_.PatchStoreUrl + torrent) == 200;
    return patchStored ? PackVerdict::kPatch : PackVerdict::kWhole;
}

}  // namespace launcher
