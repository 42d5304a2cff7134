#include "core/update/ReleaseStage.h"

#include "core/locale/Localizer.h"
#include "core/net/Http.h"
#include "core/trace/CallTrace.h"
#include "core/trace/ErrorReport.h"
#include "core/update/StageErrorCodes.h"

namespace launcher {
namespace codes = stage_codes;

std::optional<ReleaseStage::SignedRelease> ReleaseStage::FetchSignedRelease(const std::string& name) {
    TRACE_FUNCTION();
    const std::string& server = run_.Settings().currentUpdateUrl;
    // One byte over the limit tells an oversized file from one that fits.
    std::optional<std::string> manifest = run_.FetchFromServer(server + name, kMaxReleaseManifestBytes + 1);
    if (!manifest) return std::nullopt;
    std::optional<std::string> signature = run_.FetchFromServer(server + name + ".sig", kMaxReleaseSignatureBytes + 1);
    if (!signature) return std::nullopt;
    if (manifest->size() > kMaxReleaseManifestBytes) {
        RaiseWithReason("UPDATE_ERROR_MSG", "the release manifest of " + server + " is too large",
                        codes::kReleaseTooLarge);
    }
    return SignedRelease{std::move(*manifest), std::move(*signature)};
}

bool ReleaseStage::LoadRelease() {
    TRACE_FUNCTION();
    run_.SetRelease(std::nullopt, false);
    const LauncherSettings& settings = run_.Settings();
    const std::string& server = settings.currentUpdateUrl;
    std::optional<SignedRelease> fetched = FetchSignedRelease(kReleaseManifestName);
    if (!fetched) return false;
    ReleaseTrust trust{run_.Options().updatePublicKey, run_.WorkingFolder() / kReleaseSequenceFileName,
                       run_.Options().now};
    trust.formatMajor = run_.Options().releaseFormatMajor;
    try {
        run_.SetRelease(AcceptRelease(server, fetched->manifest, fetched->signature, trust), false);
    } catch (const ReleaseNeedsNewerLauncher& tooNew) {
        if (!LoadLegacyRelease(trust, tooNew.what())) return false;
    } catch (const ReleaseUntrustedSignature& untrusted) {
        // A studio that moved to a new key and format keeps a release for
        // launchers like this one; without one the refusal stands.
        if (!LegacyReleaseOffered(trust))
            RaiseWithReason("UPDATE_ERROR_MSG", untrusted.what(), codes::kReleaseUntrusted);
        if (!LoadLegacyRelease(trust, untrusted.what())) return false;
    } catch (const ReleaseRefused& refused) {
        RaiseWithReason("UPDATE_ERROR_MSG", refused.what(), codes::kReleaseRefused);
    }
    if (settings.serverSettingsMissing) {
        // Built-in values name no pack: a run on them would call everything current.
        RaiseWithReason("INTERNET_ERROR_MSG",
                        "the settings file of " + settings.endpoints.updateServerUrl +
                            " could not be fetched or verified, and no verified copy is kept",
                        codes::kServerSettingsMissing);
    }
    return true;
}

bool ReleaseStage::LoadLegacyRelease(const ReleaseTrust& trust, const std::string& reason) {
    TRACE_FUNCTION();
    const std::string& server = run_.Settings().currentUpdateUrl;
    const std::string name = LegacyReleaseName(trust.formatMajor);
    if (!LegacyReleaseOffered(trust)) RaiseWithReason("LAUNCHER_TOO_OLD_MSG", reason, codes::kNoLegacyRelease);
    std::optional<SignedRelease> fetched = FetchSignedRelease(name);
    if (!fetched) return false;
    try {
        run_.SetRelease(AcceptRelease(server, fetched->manifest, fetched->signature, trust), true);
    } catch (const ReleaseRefused& refused) {
        RaiseWithReason("LAUNCHER_TOO_OLD_MSG", reason + "\n" + name + ": " + refused.what(),
                        codes::kLegacyReleaseRefused);
    }
    return true;
}

bool ReleaseStage::LegacyReleaseOffered(const ReleaseTrust& trust) const {
    TRACE_FUNCTION();
    return HeadStatus(run_.Settings().currentUpdateUrl + LegacyReleaseName(trust.formatMajor)) == 200;
}

void ReleaseStage::RequireCurrentFormat() const {
    TRACE_FUNCTION();
    if (run_.LegacyRelease()) {
        RaiseWithReason("LAUNCHER_TOO_OLD_MSG",
                        "the update server publishes for newer launchers and offers no newer one for this launcher",
                        codes::kOnlyLegacyRelease);
    }
}

}  // namespace launcher
