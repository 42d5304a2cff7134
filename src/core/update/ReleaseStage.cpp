/*
 * Fetches the release manifest with its signature, has AcceptRelease check the pair and stores the
 * result in the run. A main release in too new a format, or with an untrusted signature while a
 * legacy release is offered, is replaced by the legacy one, which is flagged as such in the run.
 * The two Require methods read what LoadRelease stored, so they belong after it. A fetch that
 * yields nothing ends in false, while a refusal is raised as a StageError.
 */
#include "core/update/ReleaseStage.h"

#include <algorithm>

#include "core/locale/Localizer.h"
#include "core/net/Http.h"
#include "core/trace/CallTrace.h"
#include "core/trace/ErrorReport.h"
#include "core/update/StageError.h"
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
    // A manifest of exactly the limit passes; one byte more is enough to raise.
    if (manifest->size() > kMaxReleaseManifestBytes) {
        throw StageError("UPDATE_ERROR_MSG", codes::kReleaseTooLarge,
                         "the release manifest of " + server + " is too large");
    }
    return SignedRelease{std::move(*manifest), std::move(*signature)};
}

bool ReleaseStage::LoadRelease() {
    TRACE_FUNCTION();
    // Cleared first, so a load that fails or is refused leaves no release or refusal text from an
    // earlier call behind.
    run_.SetRelease(std::nullopt, false);
    untrustedMainRelease_.clear();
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
            throw StageError("UPDATE_ERROR_MSG", codes::kReleaseUntrusted, untrusted.what());
        // Remembered for RequireCurrentFormat, which reports this reason instead of the too-old
        // message if the run gets that far on the legacy release.
        untrustedMainRelease_ = untrusted.what();
        if (!LoadLegacyRelease(trust, untrusted.what())) return false;
    } catch (const ReleaseRefused& refused) {
        throw StageError("UPDATE_ERROR_MSG", codes::kReleaseRefused, refused.what());
    }
    // Tested only after a release was accepted, so an unreachable or refused release is reported
    // ahead of missing settings.
    if (settings.serverSettingsMissing) {
        // Built-in values name no pack: a run on them would call everything current.
        throw StageError("INTERNET_ERROR_MSG", codes::kServerSettingsMissing,
                         "the settings file of " + settings.endpoints.updateServerUrl +
                             " could not be fetched or verified, and no verified copy is kept");
    }
    return true;
}

// The legacy file is checked with the same trust data as the main one; only its name differs,
// built from the format major. The reason says why the main release was turned down and leads the
// error text, so the report shows both causes when the legacy release is refused too.
bool ReleaseStage::LoadLegacyRelease(const ReleaseTrust& trust, const std::string& reason) {
    TRACE_FUNCTION();
    const std::string& server = run_.Settings().currentUpdateUrl;
    const std::string name = LegacyReleaseName(trust.formatMajor);
    if (!LegacyReleaseOffered(trust)) throw StageError("LAUNCHER_TOO_OLD_MSG", codes::kNoLegacyRelease, reason);
    std::optional<SignedRelease> fetched = FetchSignedRelease(name);
    if (!fetched) return false;
    try {
        run_.SetRelease(AcceptRelease(server, fetched->manifest, fetched->signature, trust), true);
    } catch (const ReleaseRefused& refused) {
        throw StageError("LAUNCHER_TOO_OLD_MSG", codes::kLegacyReleaseRefused,
                         reason + "\n" + name + ": " + refused.what());
    }
    return true;
}

// A HEAD request answers this without transferring the file. Only status 200 counts as offered;
// any other result means no legacy release.
bool ReleaseStage::LegacyReleaseOffered(const ReleaseTrust& trust) const {
    TRACE_FUNCTION();
    return HeadStatus(run_.Settings().currentUpdateUrl + LegacyReleaseName(trust.formatMajor), run_.RequestLimits()) ==
           200;
}

void ReleaseStage::RequireCurrentFormat() const {
    TRACE_FUNCTION();
    // This test has to come first: the condition below holds here as well and would report the
    // launcher as too old, hiding the signature refusal.
    if (run_.LegacyRelease() && !untrustedMainRelease_.empty()) {
        throw StageError("UPDATE_ERROR_MSG", codes::kReleaseUntrusted, untrustedMainRelease_);
    }
    if (run_.LegacyRelease()) {
        throw StageError("LAUNCHER_TOO_OLD_MSG", codes::kOnlyLegacyRelease,
                         "the update server publishes for newer launchers and offers no newer one for this launcher");
    }
}

// Compares in one direction only: a release listing a and b against settings naming just a raises
// for b, while a pack named only in the settings passes. The first missing pack ends the check,
// and without a release there is nothing to compare.
void ReleaseStage::RequireSettingsNameEveryPack() const {
    TRACE_FUNCTION();
    if (!run_.Release()) return;
    const std::vector<std::string> named = run_.UsablePackNames();
    for (const ReleasePack& pack : run_.Release()->packs) {
        if (std::find(named.begin(), named.end(), pack.name) != named.end()) continue;
        throw StageError("INTERNET_ERROR_MSG", codes::kPackNotInSettings,
                         "the signed release of " + run_.Settings().currentUpdateUrl + " lists the pack " + pack.name +
                             ", which the settings in use do not name: they are older than the release");
    }
}

}  // namespace launcher
