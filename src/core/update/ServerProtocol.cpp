// The update worker's questions to the update server and what it makes of the
// answers.

#include "core/locale/Localizer.h"
#include "core/net/Http.h"
#include "core/status/UpdateStatus.h"
#include "core/status/UserQuestion.h"
#include "core/trace/CallTrace.h"
#include "core/trace/ErrorReport.h"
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

// A pack answer that is no verdict, the same as none at all.
const std::string kNoVerdictAnswer = "1";

}  // namespace

std::string CUpdateThread::QuestionUrl(const std::string& query) const {
    return settings_.currentUpdateUrl + settings_.InfoUrl + query;
}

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
        int reply = options_.ping ? options_.ping(settings_.endpoints.pingHost)
                                  : platform::PingHost(settings_.endpoints.pingHost);
        if (reply != -1) {
            // The internet answers; only the update server is down.
            SetState(UPDATE_FAILED, -1);
            return std::nullopt;
        }
        int choice = ShowMessageDialog(getL("Error"), getL("INTERNET_ERROR_MSG") + "\r\n" + url);
        if (choice != kDialogRetry) {
            SetState(UPDATE_CANCELED, -1);
            return std::nullopt;
        }
    }
}

std::optional<std::string> CUpdateThread::AskServer(const std::string& url) {
    TRACE_FUNCTION();
    std::optional<std::string> body = FetchFromServer(url, kMaxAnswerBytes);
    if (!body) return std::nullopt;
    return DecodeServerAnswer(*body);
}

int CUpdateThread::CheckLauncherVersion() {
    TRACE_FUNCTION();
    SetState(LAUNCHER_CHECKING, -1);
    platform::FileVersion version = platform::ReadExecutableVersion(options_.launcherExecutable);
    std::string url = LauncherQuestion(settings_.currentUpdateUrl, settings_.InfoUrl, version.ToString());
    std::optional<std::string> answer = AskServer(url);
    return answer ? ParseVersionAnswer(*answer) : kVersionWithoutAnswer;
}

int CUpdateThread::CheckClientVersion() {
    TRACE_FUNCTION();
    SetState(CLIENT_CHECKING, -1);
    auto client = platform::JoinSetting(workingFolder_, settings_.GameFolder, settings_.GameFilename);
    platform::FileVersion version = platform::ReadExecutableVersion(client);
    if (version.IsZero()) {
        return 0;
    }
    std::string url = ClientQuestion(settings_.currentUpdateUrl, settings_.InfoUrl, version.ToString());
    std::optional<std::string> answer = AskServer(url);
    return answer ? ParseVersionAnswer(*answer) : kVersionWithoutAnswer;
}

PackVerdict CUpdateThread::CheckPackTopicality(const std::string& name) {
    TRACE_FUNCTION();
    std::string url = PackQuestion(settings_.currentUpdateUrl, settings_.InfoUrl, name, checksums_[name]);
    std::optional<std::string> asked = AskServer(url);
    if (!asked) {
        return PackVerdict::kNoAnswer;
    }
    const std::string& answer = *asked;
    if (answer == settings_.UpdateAnswerActual) {
        return PackVerdict::kCurrent;
    }
    if (answer == settings_.UpdateAnswerUpdate) {
        // The patch is fetched when its torrent is already here or the patch
        // store has it; otherwise the pack comes whole.
        std::string torrent = name + "." + ChecksumText(name) + settings_.TorrentExt;
        if (platform::Exists(InTemp(torrent))) {
            return PackVerdict::kPatch;
        }
        const bool patchStored = HeadStatus(settings_.currentUpdateUrl + settings_.PatchStoreUrl + torrent) == 200;
        return patchStored ? PackVerdict::kPatch : PackVerdict::kWhole;
    }
    if (answer == settings_.UpdateAnswerCorrupted) {
        return PackVerdict::kWhole;
    }
    if (answer == settings_.UpdateAnswerUnsupported) {
        RaiseError("UNSUPPORTED_ERROR_MSG", __LINE__);
    }
    if (answer == kNoVerdictAnswer) {
        return PackVerdict::kNoAnswer;
    }
    RaiseError("INTERNET_ERROR_MSG", __LINE__);
}

}  // namespace launcher
