#pragma once
// What the stages of one update run share: the settings snapshot and options
// it was started with, where it publishes its status and error report and
// asks the player (the app's objects, handed in), the signed release that
// measures every download, the packs of the current pass, the torrent session
// that goes on seeding, the log of contradictions and the timings. Each stage
// holds a reference to it; none holds another stage's state.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/net/Http.h"
#include "core/net/SlowServers.h"
#include "core/release/ReleaseManifest.h"
#include "core/settings/LauncherSettings.h"
#include "core/status/Progress.h"
#include "core/status/UpdateStatus.h"
#include "core/status/UserQuestion.h"
#include "core/update/StageTimings.h"
#include "core/update/WorkerOptions.h"

namespace launcher {

class DownloadUnpacking;
class TorrentSession;

class UpdateRun {
public:
    // `status` and `questions` outlive the run.
    UpdateRun(LauncherSettings settings, WorkerOptions options, UpdateStatus& status, QuestionSink& questions);
    // The torrent session's status thread is joined before the session goes.
    ~UpdateRun();
    UpdateRun(const UpdateRun&) = delete;
    UpdateRun& operator=(const UpdateRun&) = delete;

    const LauncherSettings& Settings() const { return settings_; }
    const WorkerOptions& Options() const { return options_; }
    const std::filesystem::path& WorkingFolder() const { return workingFolder_; }
    const StageTimings& Timings() const { return timings_; }

    // Where the run publishes its state and error report, and asks the player.
    UpdateStatus& Status() const { return status_; }
    QuestionSink& Questions() const { return questions_; }
    // Shorthands the stages use.
    void SetState(int state, int progress) const { status_.SetState(state, progress); }
    void SetStateProgress(int progress) const { status_.SetStateProgress(progress); }
    int CurrentState() const { return status_.State(); }
    // The front end's cancel flag (see UpdateStatus.h), and UPDATE_CANCELED published.
    bool IsCanceled() const { return status_.IsCanceled(); }
    void ThrowIfCanceled() const { status_.ThrowIfCanceled(); }
    bool RunCanceled() const { return status_.RunCanceled(); }
    DialogResult ShowMessageDialog(const std::string& caption, const std::string& message) const {
        return questions_.ShowMessageDialog(caption, message);
    }

    // The signed release of the current server; empty until the release
    // stage accepted one. `legacy`: the one kept for this launcher's format,
    // which can only update the launcher.
    const std::optional<ReleaseManifest>& Release() const { return release_; }
    bool LegacyRelease() const { return legacyRelease_; }
    void SetRelease(std::optional<ReleaseManifest> release, bool legacy);

    // The packs of the current pass: their sampled checksums, and those to
    // patch and those to fetch whole. The pack check fills them; download and
    // install work through them.
    std::map<std::string, std::uint32_t> checksums;
    std::set<std::string> outdated;
    std::set<std::string> corrupted;
    // The session of the last download; it seeds until the run ends.
    std::unique_ptr<TorrentSession> torrents;
    // The whole archives of the pass unpacked during its download, until the
    // extraction takes them; it goes before the session it follows.
    std::unique_ptr<DownloadUnpacking> unpacking;

    // Paths built from the working folder and the folder settings.
    std::filesystem::path TempFolder() const;
    std::filesystem::path PackFolder() const;
    std::filesystem::path PackFile(const std::string& name) const;
    std::filesystem::path InTemp(const std::string& fileName) const;
    // "%08X" of the pack's sampled checksum, 0 when none was taken.
    std::string ChecksumText(const std::string& name) const;
    // Every path of the pack stages is built from pack names, so a name that
    // could leave its folder is never used.
    std::vector<std::string> UsablePackNames() const;

    // The limits every request of the run goes out with, carrying the run's
    // record of servers that passed one: a server that did is not waited on
    // again in this run.
    const HttpTimeouts& RequestLimits() const { return requestLimits_; }

    // Update-server protocol. The server's answer, or nullopt when no
    // connection could be opened (after the probe and, without internet, the
    // player's Retry); the state is then UPDATE_FAILED or UPDATE_CANCELED.
    std::optional<std::string> FetchFromServer(const std::string& url, std::size_t maxBytes);
    // After `url` on the update server went unanswered: probes the internet.
    // When it answers, the update server alone is down: UPDATE_FAILED, false.
    // Otherwise the player chooses: Retry gives true (and the server its full
    // limits back), Exit UPDATE_CANCELED and false.
    bool RetryUnanswered(const std::string& url);
    // The decoded answer text of a question.
    std::optional<std::string> AskServer(const std::string& url);
    // One log line per contradiction and run.
    void NoteContradiction(const std::string& question, const std::string& answer, const std::string& releaseSays);

    // The release's entry for an executable of the patch store in `role`.
    const ReleaseFile* ListedExecutable(const std::string& fileName, ReleaseRole role) const;
    // The release's entry for a file of the current server, in the given
    // role; raises `errorKey` with the reason when it is not listed so.
    const ReleaseFile& ListedFile(const std::string& url, ReleaseRole role, const std::string& errorKey) const;
    // Raises `errorKey` (after deleting the file) unless the file has the
    // listed size and digest.
    void CheckListedContent(const ReleaseFile& listed, const std::filesystem::path& file,
                            const std::string& errorKey) const;
    // Downloads a listed file of at most `maxBytes` and checks it; a failed
    // transfer raises `downloadKey`, a file the release does not vouch for
    // `errorKey`. Nothing of a refused file stays. `progress` (may be empty)
    // sees every chunk; when it stops the transfer, the part is deleted and
    // nothing is checked.
    void DownloadListedFile(const std::string& url, const std::filesystem::path& destination, ReleaseRole role,
                            std::uint64_t maxBytes, const std::string& downloadKey, const std::string& errorKey,
                            const ProgressCallback& progress = {});

private:
    const LauncherSettings settings_;
    const WorkerOptions options_;
    UpdateStatus& status_;
    QuestionSink& questions_;
    const std::filesystem::path workingFolder_;
    StageTimings timings_;
    SlowServers slowServers_;
    HttpTimeouts requestLimits_;
    std::optional<ReleaseManifest> release_;
    bool legacyRelease_ = false;
    std::set<std::string> contradictions_;
};

}  // namespace launcher
