// The full check a player asks for: every pack hashed whole against the
// SHA-256 its signed release lists. The sampled checksum cannot see bytes
// changed between its windows; this check can, and every pack that differs
// goes the way of a corrupted pack: it is fetched whole.

#include "core/locale/Localizer.h"
#include "core/release/Sha256.h"
#include "core/status/ProgressText.h"
#include "core/status/UpdateStatus.h"
#include "core/status/UserQuestion.h"
#include "core/trace/CallTrace.h"
#include "core/trace/ErrorReport.h"
#include "core/trace/Log.h"
#include "core/update/UpdateThread.h"
#include "platform/FileSystem.h"

namespace launcher {

namespace {

[[noreturn]] void RaiseWithReason(const std::string& reason, int line) {
    RaiseError(getL("UPDATE_ERROR_MSG") + "\n" + reason, line);
}

}  // namespace

// Nothing is changed when the release cannot vouch for every pack: a check
// that covered only some of them would be taken for a whole one.
void CUpdateThread::RequirePackDigests() const {
    TRACE_FUNCTION();
    for (const std::string& name : UsablePackNames()) {
        if (!release_ || !release_->FindPack(name)) {
            RaiseWithReason("cannot verify the packs: the signed release of " + settings_.currentUpdateUrl +
                                " lists no SHA-256 for pack " + name + "; nothing was repaired",
                            __LINE__);
        }
    }
}

void CUpdateThread::CheckPacksWhole() {
    TRACE_FUNCTION();
    std::vector<std::string> hashed;
    clientTotal_ = 0;
    clientDone_ = 0;
    for (const std::string& name : UsablePackNames()) {
        if (!corrupted_.count(name)) {
            hashed.push_back(name);
            clientTotal_ += platform::FileSize(PackFile(name)).value_or(0);
        } else {
            repairs_[name] = platform::Exists(PackFile(name)) ? "marked as corrupted" : "missing";
        }
    }
    SetState(CLIENT_CHECKING, 0);
    for (const std::string& name : hashed) {
        const ReleasePack& listed = *release_->FindPack(name);
        const std::uint64_t size = platform::FileSize(PackFile(name)).value_or(0);
        std::string difference;
        if (size != listed.size) {
            // No digest can match: the bytes need not be read.
            clientDone_ += size;
            difference = std::to_string(size) + " bytes where the signed release lists " + std::to_string(listed.size);
        } else {
            std::optional<std::string> digest = PackSha256(name);
            if (RunCanceled()) return;
            ThrowIfCanceled();
            if (digest == listed.sha256) continue;
            difference = "SHA-256 " + digest.value_or("?").substr(0, 16) + "... where the signed release lists " +
                         listed.sha256.substr(0, 16) + "...";
        }
        repairs_[name] = difference;
        checksums_.erase(name);
        DeletePack(name, {"000000", name + settings_.ZipExt});
        corrupted_.insert(name);
    }
}

std::optional<std::string> CUpdateThread::PackSha256(const std::string& name) {
    TRACE_FUNCTION();
    auto progress = [this](std::uint32_t bytes, bool& stop) {
        clientDone_ += bytes;
        SetStateProgress(Percent(static_cast<std::int64_t>(clientDone_), static_cast<std::int64_t>(clientTotal_)));
        stop = IsCanceled();
    };
    for (;;) {
        const std::uint64_t doneBefore = clientDone_;
        std::optional<std::string> digest = FileSha256Hex(PackFile(name), progress);
        if (digest || IsCanceled()) return digest;
        clientDone_ = doneBefore;
        if (AskAboutPackFile(PackFile(name), __LINE__) != kDialogRetry) {
            SetState(UPDATE_CANCELED, -1);
            return std::nullopt;
        }
    }
}

void CUpdateThread::ReportRepairs() {
    TRACE_FUNCTION();
    if (repairs_.empty()) {
        LogLine("all packs intact");
        return;
    }
    clientTotal_ = 0;
    clientDone_ = 0;
    for (const auto& [name, reason] : repairs_) clientTotal_ += platform::FileSize(PackFile(name)).value_or(0);
    SetState(CLIENT_CHECKING, 0);
    for (const auto& [name, reason] : repairs_) {
        std::optional<std::string> digest = PackSha256(name);
        if (RunCanceled()) return;
        ThrowIfCanceled();
        if (digest != release_->FindPack(name)->sha256) {
            RaiseWithReason("pack " + name + " still differs from the signed release after it was fetched whole",
                            __LINE__);
        }
        LogLine("repaired pack " + name + ": " + reason + "; fetched whole, it now matches the signed release");
    }
}

}  // namespace launcher
