/*
 * Compares whole packs with the sizes and SHA-256 digests of the signed release and confirms the
 * repairs afterwards. RequirePackDigests has to pass first, because the other steps use the
 * release and its pack entries without testing for them. CheckPacksWhole deletes each pack that
 * differs, marks it corrupted and notes the reason in `repairs_`. ReportRepairs belongs after
 * those packs were fetched again and hashes just the noted ones. Both passes share PackSha256 and
 * the byte counters behind the progress.
 */
#include "core/update/WholePackCheck.h"

#include "core/locale/Localizer.h"
#include "core/release/Sha256.h"
#include "core/status/ProgressText.h"
#include "core/status/UpdateStatus.h"
#include "core/status/UserQuestion.h"
#include "core/trace/CallTrace.h"
#include "core/trace/ErrorReport.h"
#include "core/trace/Log.h"
#include "core/update/StageError.h"
#include "core/update/StageErrorCodes.h"
#include "platform/FileSystem.h"

namespace launcher {
namespace codes = stage_codes;

// One unlisted pack stops the run here, before any pack is hashed or deleted.
void WholePackCheck::RequirePackDigests() const {
    TRACE_FUNCTION();
    const std::optional<ReleaseManifest>& release = run_.Release();
    for (const std::string& name : run_.UsablePackNames()) {
        if (!release || !release->FindPack(name)) {
            throw StageError("UPDATE_ERROR_MSG", codes::kPackDigestMissing,
                             "cannot verify the packs: the signed release of " + run_.Settings().currentUpdateUrl +
                                 " lists no SHA-256 for pack " + name + "; nothing was repaired");
        }
    }
}

void WholePackCheck::CheckPacksWhole() {
    TRACE_FUNCTION();
    std::vector<std::string> hashed;
    hashTotal_ = 0;
    hashDone_ = 0;
    for (const std::string& name : run_.UsablePackNames()) {
        // A pack already marked corrupted is not hashed, only noted with its reason, so its bytes
        // stay out of the total.
        if (!run_.corrupted.count(name)) {
            hashed.push_back(name);
            hashTotal_ += platform::FileSize(run_.PackFile(name)).value_or(0);
        } else {
            repairs_[name] = platform::Exists(run_.PackFile(name)) ? "marked as corrupted" : "missing";
        }
    }
    run_.SetState(CLIENT_CHECKING, 0);
    for (const std::string& name : hashed) {
        const ReleasePack& listed = *run_.Release()->FindPack(name);
        const std::uint64_t size = platform::FileSize(run_.PackFile(name)).value_or(0);
        std::string difference;
        if (size != listed.size) {
            // No digest can match: the bytes need not be read.
            hashDone_ += size;
            difference = std::to_string(size) + " bytes where the signed release lists " + std::to_string(listed.size);
        } else {
            std::optional<std::string> digest = PackSha256(name);
            // The digest is empty only after a cancel or a declined retry; these checks come
            // before the comparison, where an empty digest would count as a difference and cost an
            // intact pack.
            if (run_.RunCanceled()) return;
            run_.ThrowIfCanceled();
            if (digest == listed.sha256) continue;
            difference = "SHA-256 " + digest.value_or("?").substr(0, 16) + "... where the signed release lists " +
                         listed.sha256.substr(0, 16) + "...";
        }
        repairs_[name] = difference;
        run_.checksums.erase(name);
        packs_.DeletePack(name, {"000000", name + run_.Settings().ZipExt});
        run_.corrupted.insert(name);
    }
}

std::optional<std::string> WholePackCheck::PackSha256(const std::string& name) {
    TRACE_FUNCTION();
    auto progress = [this](std::uint32_t bytes, bool& stop) {
        // Counted across all packs of the pass, so the percentage does not start again with each
        // one.
        hashDone_ += bytes;
        run_.SetStateProgress(Percent(static_cast<std::int64_t>(hashDone_), static_cast<std::int64_t>(hashTotal_)));
        stop = run_.IsCanceled();
    };
    for (;;) {
        const std::uint64_t doneBefore = hashDone_;
        std::optional<std::string> digest = FileSha256Hex(run_.PackFile(name), progress);
        if (digest || run_.IsCanceled()) return digest;
        // A retry reads the file from its start: if 40 of 100 bytes were counted before the
        // failure, keeping them would end the count at 140.
        hashDone_ = doneBefore;
        if (packs_.AskAboutPackFile(run_.PackFile(name), codes::kWholePackUnreadableDialog) != kDialogRetry) {
            run_.SetState(UPDATE_CANCELED, -1);
            return std::nullopt;
        }
    }
}

void WholePackCheck::ReportRepairs() {
    TRACE_FUNCTION();
    if (repairs_.empty()) {
        LogLine("all packs intact");
        return;
    }
    // The counters start afresh over the repaired packs alone, now with the sizes of the newly
    // fetched files.
    hashTotal_ = 0;
    hashDone_ = 0;
    for (const auto& [name, reason] : repairs_) hashTotal_ += platform::FileSize(run_.PackFile(name)).value_or(0);
    run_.SetState(CLIENT_CHECKING, 0);
    for (const auto& [name, reason] : repairs_) {
        std::optional<std::string> digest = PackSha256(name);
        if (run_.RunCanceled()) return;
        run_.ThrowIfCanceled();
        // The first pack that still differs ends the run, so a repair is logged only once its
        // digest has matched.
        if (digest != run_.Release()->FindPack(name)->sha256) {
            throw StageError("UPDATE_ERROR_MSG", codes::kPackStillDiffers,
                             "pack " + name + " still differs from the signed release after it was fetched whole");
        }
        LogLine("repaired pack " + name + ": " + reason + "; fetched whole, it now matches the signed release");
    }
}

}  // namespace launcher
