/*
 * Gives the stages of an update run their common paths, server questions and checked downloads. A
 * question goes from AskServer to FetchFromServer, which loops with RetryUnanswered until there is
 * an answer, an error or a decision to give up. A download passes through ListedFile, the transfer
 * and CheckListedContent, so a release must be set first: without one ListedFile throws. Both
 * routes send the same request limits, which point at the run's record of slow servers. Refused
 * answers and files raise StageError, while an unreachable server leaves a published state and an
 * empty result.
 */
#include "core/update/UpdateRun.h"

#include "core/locale/Localizer.h"
#include "core/net/Http.h"
#include "core/protocol/ServerQuestions.h"
#include "core/release/Sha256.h"
#include "core/status/UpdateStatus.h"
#include "core/status/UserQuestion.h"
#include "core/trace/CallTrace.h"
#include "core/trace/ErrorReport.h"
#include "core/trace/Log.h"
#include "core/update/StageError.h"
#include "core/update/StageErrorCodes.h"
#include "platform/FileSystem.h"
#include "platform/Ping.h"

// The torrent session and the unpacking are complete here so that unique_ptr
// can destroy them.
#include "core/torrent/TorrentSession.h"
#include "core/update/DownloadUnpacking.h"

namespace launcher {
namespace fs = std::filesystem;
namespace codes = stage_codes;

// The parameters are moved from at once, so later initializers read the members settings_ and
// options_ instead. That relies on both being declared before workingFolder_, timings_ and
// requestLimits_ in the class.
UpdateRun::UpdateRun(LauncherSettings settings, WorkerOptions options, UpdateStatus& status, QuestionSink& questions)
    : settings_(std::move(settings)),
      options_(std::move(options)),
      status_(status),
      questions_(questions),
      workingFolder_(settings_.programFolder),
      timings_(options_.reportTimings),
      requestLimits_(options_.httpTimeouts) {
    // The limits hold a pointer to a member of this object, which stays valid because the run can
    // be neither copied nor moved.
    requestLimits_.slowServers = &slowServers_;
    for (const std::string& server : options_.slowServers) slowServers_.NoteMissed(server);
}

// Members go in reverse order of declaration, which is what destroys `unpacking` before
// `torrents`; keep that order in the class.
UpdateRun::~UpdateRun() = default;

void UpdateRun::SetRelease(std::optional<ReleaseManifest> release, bool legacy) {
    release_ = std::move(release);
    legacyRelease_ = legacy;
}

fs::path UpdateRun::TempFolder() const { return platform::JoinSetting(workingFolder_, settings_.TempFolder); }
fs::path UpdateRun::PackFolder() const { return platform::JoinSetting(workingFolder_, settings_.PackFolder); }
fs::path UpdateRun::PackFile(const std::string& name) const {
    return platform::JoinSetting(workingFolder_, settings_.PackFolder, name + settings_.SoExt);
}
fs::path UpdateRun::InTemp(const std::string& fileName) const {
    return platform::JoinSetting(workingFolder_, settings_.TempFolder, fileName);
}
// Looks the name up with find, so asking about an unknown pack adds no entry to `checksums`; such
// a pack reads "00000000".
std::string UpdateRun::ChecksumText(const std::string& name) const {
    auto found = checksums.find(name);
    return ChecksumHex(found == checksums.end() ? 0 : found->second);
}

std::vector<std::string> UpdateRun::UsablePackNames() const {
    std::vector<std::string> names;
    for (const std::string& name : settings_.GamePacksNames) {
        // Refuses "a/b", "C:a" and any name containing two dots in a row, even "a..b"; a single
        // dot, as in "a.b", passes.
        bool unsafe = name.empty() || name.find_first_of("/\\") != std::string::npos ||
                      name.find("..") != std::string::npos || name.find(':') != std::string::npos;
        if (!unsafe) names.push_back(name);
    }
    return names;
}

std::optional<std::string> UpdateRun::FetchFromServer(const std::string& url, std::size_t maxBytes) {
    TRACE_FUNCTION();
    for (;;) {
        std::optional<ShortAnswer> answer;
        try {
            answer = FetchShortAnswer(url, maxBytes, requestLimits_);
        } catch (const HttpError&) {
            throw StageError("INTERNET_ERROR_MSG", codes::kServerRequestFailed);
        }
        if (answer) {
            // Any status but 200 ends the question at once; only an unopened connection leads to
            // the probe and a retry.
            if (answer->status != 200) {
                throw StageError("INTERNET_ERROR_MSG", codes::kServerStatusNotOk);
            }
            return std::move(answer->body);
        }
        if (!RetryUnanswered(url)) return std::nullopt;
    }
}

bool UpdateRun::RetryUnanswered(const std::string& url) {
    TRACE_FUNCTION();
    int reply =
        options_.ping ? options_.ping(settings_.endpoints.pingHost) : platform::PingHost(settings_.endpoints.pingHost);
    // -1 is the probe's only "no reply" value, so a reply of 0 still counts as a working
    // connection.
    if (reply != -1) {
        // The internet answers; only the update server is down.
        SetState(UPDATE_FAILED, -1);
        return false;
    }
    DialogResult choice = ShowMessageDialog(getL("Error"), getL("INTERNET_ERROR_MSG") + "\r\n" + url);
    // Whatever the dialog returns other than Retry counts as a cancel.
    if (choice != kDialogRetry) {
        SetState(UPDATE_CANCELED, -1);
        return false;
    }
    // The line may be back: the server gets a full wait again.
    slowServers_.Forget(url);
    return true;
}

std::optional<std::string> UpdateRun::AskServer(const std::string& url) {
    TRACE_FUNCTION();
    std::optional<std::string> body = FetchFromServer(url, kMaxAnswerBytes);
    if (!body) return std::nullopt;
    return DecodeServerAnswer(*body);
}

void UpdateRun::NoteContradiction(const std::string& question, const std::string& answer,
                                  const std::string& releaseSays) {
    TRACE_FUNCTION();
    std::string line = "the update server's answer to the " + question + " question (\"" + answer +
                       "\") contradicts the signed release (" + releaseSays + "); the release decides";
    // The whole line is the key, so the same question with a different answer is logged again.
    if (contradictions_.insert(line).second) LogLine(line);
}

// Unlike ListedFile, an unlisted file or an absent release gives nullptr here instead of an
// exception, so the caller must test the result.
const ReleaseFile* UpdateRun::ListedExecutable(const std::string& fileName, ReleaseRole role) const {
    return release_ ? release_->FindAs(settings_.PatchStoreUrl + fileName, role) : nullptr;
}

const ReleaseFile& UpdateRun::ListedFile(const std::string& url, ReleaseRole role, const std::string& errorKey) const {
    TRACE_FUNCTION();
    const std::string& server = settings_.currentUpdateUrl;
    // Release paths are relative to the server: the prefix is cut only where the URL starts with
    // it, and any other URL is looked up unchanged.
    std::string relative = url.rfind(server, 0) == 0 ? url.substr(server.size()) : url;
    const ReleaseFile* listed = release_ ? release_->Find(relative) : nullptr;
    if (!listed || listed->role != role) {
        throw StageError(errorKey, codes::kFileNotListed,
                         relative + " is not in the signed release as its " + RoleName(role));
    }
    return *listed;
}

void UpdateRun::CheckListedContent(const ReleaseFile& listed, const fs::path& file, const std::string& errorKey) const {
    TRACE_FUNCTION();
    std::error_code ec;
    std::uintmax_t size = fs::file_size(file, ec);
    // The size is compared first, so a file of the wrong length is never hashed. A file that
    // cannot be measured or hashed leaves the digest empty and is refused like a differing one.
    std::optional<std::string> digest = ec || size != listed.size ? std::nullopt : FileSha256Hex(file);
    if (!digest || *digest != listed.sha256) {
        platform::ClearReadOnlyAndDelete(file);
        throw StageError(errorKey, codes::kFileDiffersFromRelease, listed.path + " differs from the signed release");
    }
}

void UpdateRun::DownloadListedFile(const std::string& url, const fs::path& destination, ReleaseRole role,
                                   std::uint64_t maxBytes, const std::string& downloadKey, const std::string& errorKey,
                                   const ProgressCallback& progress) {
    TRACE_FUNCTION();
    const ReleaseFile& listed = ListedFile(url, role, errorKey);
    // Checked before the request, so an oversized entry costs no transfer and leaves an existing
    // destination untouched.
    if (listed.size > maxBytes) {
        throw StageError(errorKey, codes::kListedFileTooLarge,
                         listed.path + " is larger than " + std::to_string(maxBytes) + " bytes");
    }
    std::uint64_t received = 0;
    bool stopped = false;
    auto bounded = [&](std::uint32_t bytes, bool& stop) {
        received += bytes;
        // With a listed size of 1000, chunks of 600 and 400 pass and one more byte raises the
        // error, so an endless answer cannot fill the disk.
        if (received > listed.size) {
            throw StageError(errorKey, codes::kFileLongerThanListed,
                             listed.path + " is longer than the signed release says");
        }
        if (progress) progress(bytes, stop);
        // Kept outside the callback because a stopped transfer can return normally, and the code
        // below must tell it from a finished one.
        stopped = stop;
    };
    try {
        DownloadFile(url, destination, bounded, downloadKey, requestLimits_);
    } catch (const LauncherError&) {
        platform::ClearReadOnlyAndDelete(destination);
        throw;
    }
    if (stopped) {
        // Stopped on the caller's request: what arrived is no file to check.
        platform::ClearReadOnlyAndDelete(destination);
        return;
    }
    // Also catches a transfer that ended early: 900 bytes of a listed 1000 pass the running limit
    // but fail the size comparison.
    CheckListedContent(listed, destination, errorKey);
}

}  // namespace launcher
