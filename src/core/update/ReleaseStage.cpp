// The signed release manifest in the worker: fetched from the current update
// server before anything else, and the measure of every file downloaded from
// that server afterwards.

#include "core/locale/Localizer.h"
#include "core/net/Http.h"
#include "core/release/ReleaseTrust.h"
#include "core/release/Sha256.h"
#include "core/status/UpdateStatus.h"
#include "core/trace/CallTrace.h"
#include "core/trace/ErrorReport.h"
#include "core/update/UpdateThread.h"
#include "platform/FileSystem.h"

namespace launcher {
namespace fs = std::filesystem;

namespace {

[[noreturn]] void RaiseWithReason(const std::string& key, const std::string& reason, int line) {
    RaiseError(getL(key) + "\n" + reason, line);
}

}  // namespace

std::optional<CUpdateThread::SignedRelease> CUpdateThread::FetchSignedRelease(const std::string& name) {
    TRACE_FUNCTION();
    const std::string& server = settings_.currentUpdateUrl;
    // One byte over the limit tells an oversized file from one that fits.
    std::optional<std::string> manifest = FetchFromServer(server + name, kMaxReleaseManifestBytes + 1);
    if (!manifest) return std::nullopt;
    std::optional<std::string> signature = FetchFromServer(server + name + ".sig", kMaxReleaseSignatureBytes + 1);
    if (!signature) return std::nullopt;
    if (manifest->size() > kMaxReleaseManifestBytes) {
        RaiseWithReason("UPDATE_ERROR_MSG", "the release manifest of " + server + " is too large", __LINE__);
    }
    return SignedRelease{std::move(*manifest), std::move(*signature)};
}

bool CUpdateThread::LoadRelease() {
    TRACE_FUNCTION();
    release_.reset();
    legacyRelease_ = false;
    const std::string& server = settings_.currentUpdateUrl;
    std::optional<SignedRelease> fetched = FetchSignedRelease(kReleaseManifestName);
    if (!fetched) return false;
    ReleaseTrust trust{options_.updatePublicKey, workingFolder_ / kReleaseSequenceFileName, options_.now};
    trust.formatMajor = options_.releaseFormatMajor;
    try {
        release_ = AcceptRelease(server, fetched->manifest, fetched->signature, trust);
    } catch (const ReleaseNeedsNewerLauncher& tooNew) {
        if (!LoadLegacyRelease(trust, tooNew.what())) return false;
    } catch (const ReleaseUntrustedSignature& untrusted) {
        // A studio that moved to a new key and format keeps a release for
        // launchers like this one; without one the refusal stands.
        if (!LegacyReleaseOffered(trust)) RaiseWithReason("UPDATE_ERROR_MSG", untrusted.what(), __LINE__);
        if (!LoadLegacyRelease(trust, untrusted.what())) return false;
    } catch (const ReleaseRefused& refused) {
        RaiseWithReason("UPDATE_ERROR_MSG", refused.what(), __LINE__);
    }
    if (settings_.serverSettingsMissing) {
        // Built-in values name no pack: a run on them would call everything current.
        RaiseWithReason("INTERNET_ERROR_MSG",
                        "the settings file of " + settings_.endpoints.updateServerUrl +
                            " could not be fetched or verified, and no verified copy is kept",
                        __LINE__);
    }
    return true;
}

bool CUpdateThread::LoadLegacyRelease(const ReleaseTrust& trust, const std::string& reason) {
    TRACE_FUNCTION();
    const std::string& server = settings_.currentUpdateUrl;
    const std::string name = LegacyReleaseName(trust.formatMajor);
    if (!LegacyReleaseOffered(trust)) RaiseWithReason("LAUNCHER_TOO_OLD_MSG", reason, __LINE__);
    std::optional<SignedRelease> fetched = FetchSignedRelease(name);
    if (!fetched) return false;
    try {
        release_ = AcceptRelease(server, fetched->manifest, fetched->signature, trust);
    } catch (const ReleaseRefused& refused) {
        RaiseWithReason("LAUNCHER_TOO_OLD_MSG", reason + "\n" + name + ": " + refused.what(), __LINE__);
    }
    legacyRelease_ = true;
    return true;
}

bool CUpdateThread::LegacyReleaseOffered(const ReleaseTrust& trust) const {
    TRACE_FUNCTION();
    return HeadStatus(settings_.currentUpdateUrl + LegacyReleaseName(trust.formatMajor)) == 200;
}

void CUpdateThread::RequireCurrentFormat() const {
    TRACE_FUNCTION();
    if (legacyRelease_) {
        RaiseWithReason("LAUNCHER_TOO_OLD_MSG",
                        "the update server publishes for newer launchers and offers no newer one for this launcher",
                        __LINE__);
    }
}

const ReleaseFile& CUpdateThread::ListedFile(const std::string& url, ReleaseRole role,
                                             const std::string& errorKey) const {
    TRACE_FUNCTION();
    const std::string& server = settings_.currentUpdateUrl;
    std::string relative = url.rfind(server, 0) == 0 ? url.substr(server.size()) : url;
    const ReleaseFile* listed = release_ ? release_->Find(relative) : nullptr;
    if (!listed || listed->role != role) {
        RaiseWithReason(errorKey, relative + " is not in the signed release as its " + RoleName(role), __LINE__);
    }
    return *listed;
}

void CUpdateThread::CheckListedContent(const ReleaseFile& listed, const fs::path& file,
                                       const std::string& errorKey) const {
    TRACE_FUNCTION();
    std::error_code ec;
    std::uintmax_t size = fs::file_size(file, ec);
    std::optional<std::string> digest = ec || size != listed.size ? std::nullopt : FileSha256Hex(file);
    if (!digest || *digest != listed.sha256) {
        platform::ClearReadOnlyAndDelete(file);
        RaiseWithReason(errorKey, listed.path + " differs from the signed release", __LINE__);
    }
}

void CUpdateThread::DownloadListedFile(const std::string& url, const fs::path& destination, ReleaseRole role,
                                       std::uint64_t maxBytes, const std::string& downloadKey,
                                       const std::string& errorKey, const ProgressCallback& progress) {
    TRACE_FUNCTION();
    const ReleaseFile& listed = ListedFile(url, role, errorKey);
    if (listed.size > maxBytes) {
        RaiseWithReason(errorKey, listed.path + " is larger than " + std::to_string(maxBytes) + " bytes", __LINE__);
    }
    std::uint64_t received = 0;
    bool stopped = false;
    auto bounded = [&](std::uint32_t bytes, bool& stop) {
        received += bytes;
        if (received > listed.size) {
            RaiseWithReason(errorKey, listed.path + " is longer than the signed release says", __LINE__);
        }
        if (progress) progress(bytes, stop);
        stopped = stop;
    };
    try {
        DownloadFile(url, destination, bounded, downloadKey);
    } catch (const LauncherError&) {
        platform::ClearReadOnlyAndDelete(destination);
        throw;
    }
    if (stopped) {
        // Stopped on the caller's request: what arrived is no file to check.
        platform::ClearReadOnlyAndDelete(destination);
        return;
    }
    CheckListedContent(listed, destination, errorKey);
}

}  // namespace launcher
