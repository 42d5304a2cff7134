/*
 * Decides whether the installed game executable must be replaced, and fetches the replacement. The
 * check reads the file's version, compares it with the signed release, then asks the server and
 * lets DecideVersion weigh both. The download builds its address and destination from the same
 * settings and leaves the transfer to DownloadVerifiedExecutable.
 */
#include "core/update/ClientStage.h"

#include "core/protocol/ServerQuestions.h"
#include "core/status/UpdateStatus.h"
#include "core/trace/CallTrace.h"
#include "core/update/ReleaseDecisions.h"
#include "platform/ExecutableVersion.h"
#include "platform/FileSystem.h"

namespace launcher {
namespace fs = std::filesystem;

VersionVerdict ClientStage::CheckClientVersion() {
    TRACE_FUNCTION();
    run_.SetState(CLIENT_CHECKING, -1);
    const LauncherSettings& settings = run_.Settings();
    auto client = platform::JoinSetting(run_.WorkingFolder(), settings.GameFolder, settings.GameFilename);
    platform::FileVersion version = platform::ReadExecutableVersion(client);
    // A zero version settles the verdict at once, without asking the server.
    if (version.IsZero()) {
        return VersionVerdict::kOutdated;
    }
    const ReleaseFile* listed = run_.ListedExecutable(settings.GameFilename, ReleaseRole::kClient);
    // Stays empty when the release lists no client, which is different from false: nothing is
    // known, rather than known to match.
    std::optional<bool> releaseOutdated;
    // The size counts too: a file with the listed version but another length is outdated.
    if (listed) releaseOutdated = listed->version->parts != version.parts || platform::FileSize(client) != listed->size;
    std::string url = ClientQuestion(settings.currentUpdateUrl, settings.InfoUrl, version.ToString());
    std::optional<std::string> answer = run_.AskServer(url);
    // A canceled run gets kCurrent here even when the release says outdated, so no download
    // follows from it.
    if (!answer) {
        // The game stays playable when only this answer is missing, unless
        // the release already says the client must change.
        return releaseOutdated.value_or(false) && !run_.RunCanceled() ? VersionVerdict::kOutdated
                                                                      : VersionVerdict::kCurrent;
    }
    VersionDecision decision = DecideVersion(ParseVersionAnswer(*answer) == 0, releaseOutdated);
    // The disagreement is only noted; the verdict below still comes from `decision`.
    if (decision.contradictsRelease) {
        run_.NoteContradiction("client version", *answer,
                               listed ? "client " + listed->version->ToString() + ", installed " + version.ToString()
                                      : "no client listed");
    }
    return decision.outdated ? VersionVerdict::kOutdated : VersionVerdict::kCurrent;
}

void ClientStage::DownloadClientUpdater() {
    TRACE_FUNCTION();
    const LauncherSettings& settings = run_.Settings();
    const fs::path& working = run_.WorkingFolder();
    // Joined as plain text, so the settings must bring their own slashes.
    std::string url = settings.currentUpdateUrl + settings.PatchStoreUrl + settings.GameFilename;
    fs::path gameFolder = platform::JoinSetting(working, settings.GameFolder);
    fs::path destination = platform::JoinSetting(working, settings.GameFolder, settings.GameFilename);
    if (!platform::IsFolder(gameFolder)) {
        std::error_code ec;
        fs::create_directories(gameFolder, ec);
    }
    DownloadVerifiedExecutable(run_, url, destination, CLIENT_DOWNLOADING, ReleaseRole::kClient,
                               "CLIENT_GET_FILE_SIZE_ERROR_MSG", "CLIENT_GET_FILE_CONTENT_ERROR_MSG", clientBytes_);
}

}  // namespace launcher
