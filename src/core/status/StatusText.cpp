/*
 * Picks the localised text for the current update state and fills in the progress, the size text
 * and the download rate where that state shows them. A state without a case gives no line at all.
 * The flag in the result is true for the queued state and the VC redist and DirectX downloads, and
 * false for the other lines.
 */
#include "core/status/StatusText.h"

#include "core/locale/Localizer.h"
#include "core/status/LocalizedFormat.h"
#include "core/status/UpdateState.h"

namespace launcher {
namespace {

StatusLine Formatted(const char* key, std::vector<FormatArgument> arguments = {}) {
    return StatusLine{FormatLocalized(getL(key), arguments), false};
}

}  // namespace

std::optional<StatusLine> BuildStatusLine(const StatusInputs& in) {
    // Held as long long, the one integer alternative of FormatArgument, so it fits the argument
    // lists as it is.
    long long progress = in.progress;
    switch (in.state) {
    case LAUNCHER_CHECKING: return Formatted("LAUNCHER_CHECKING_STATUS");
    case LAUNCHER_DOWNLOADING: return Formatted("LAUNCHER_DOWNLOADING_STATUS", {progress});
    // A negative progress is shown as 0 here, while the other states that show it keep the sign.
    case CLIENT_CHECKING: return Formatted("CLIENT_CHECKING_STATUS", {progress < 0 ? 0LL : progress});
    case CLIENT_DOWNLOADING: return Formatted("CLIENT_DOWNLOADING_STATUS", {progress});
    case TORRENT_DOWNLOADING: return Formatted("TORRENT_DOWNLOADING_STATUS");
    case PATCH_DOWNLOADING: {
        // Whole kilobytes of the low 32 bits, then megabytes with one decimal.
        auto kilobytes = static_cast<std::uint32_t>(in.downloadRate) >> 10;
        // A rate of 1572864 is 1536 after the shift and 1.5 here; anything below 1024 has already
        // become 0.
        double megabytes = static_cast<float>(kilobytes) * (1.0f / 1024.0f);
        // The tail with %s and %.1f joins the translation before formatting, so its arguments line
        // up only if the translation uses exactly one, the progress.
        return StatusLine{
            // The unit is appended after formatting: a translated text is no format.
            FormatLocalized(getL("PATCH_DOWNLOADING_STATUS") + " - %s | %.1f", {progress, in.sizeText, megabytes}) +
                getL("MegaBytePerSecond"),
            false};
    }
    case PATCH_EXTRACTING: return Formatted("PATCH_EXTRACTING_STATUS", {progress});
    case PATCH_INSTALLING: return Formatted("PATCH_INSTALLING_STATUS", {progress});
    case RESOURCES_EXTRACTING: return Formatted("RESOURCES_EXTRACTING_STATUS", {progress});
    case UPDATE_COMPLETED: return Formatted("UPDATE_COMPLETED_STATUS");
    case UPDATE_FAILED:
        return Formatted(in.internetReachable ? "UpdateServerCurrentlyUnavailable" : "UPDATE_FAILED_STATUS");
    case QUEUED_FOR_CHECKING: return StatusLine{getL("QUEUED_FOR_CHECKING_STATUS"), true};
    case CHECK_VC_REDIST: return Formatted("CheckVCRedist");
    case CHECK_DIRECTX: return Formatted("CheckDirectX");
    case DOWNLOAD_VC_REDIST:
        // The size text is added after formatting, so a '%' in it is not read as a conversion.
        return StatusLine{FormatLocalized(getL("DownloadVCRedist") + " - ", {progress}) + in.sizeText, true};
    case DOWNLOAD_DIRECTX:
        return StatusLine{FormatLocalized(getL("DownloadDirectX") + " - ", {progress}) + in.sizeText, true};
    case INSTALL_VC_REDIST: return Formatted("InstallVCRedist");
    case INSTALL_DIRECTX: return Formatted("InstallDirectX");
    default: return std::nullopt;
    }
}

}  // namespace launcher
