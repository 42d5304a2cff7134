#include "core/update/VerifiedSettings.h"

#include <stdexcept>

#include "core/net/Http.h"
#include "core/release/Sha256.h"
#include "core/trace/CallTrace.h"
#include "core/trace/Log.h"
#include "core/xml/XmlLimits.h"
#include "platform/FileSystem.h"

namespace launcher {
namespace fs = std::filesystem;

namespace {

std::string FetchReleasePart(const std::string& url, std::size_t maxBytes) {
    TRACE_FUNCTION();
    std::optional<ShortAnswer> answer = FetchShortAnswer(url, maxBytes + 1);
    if (!answer) throw std::runtime_error("cannot reach " + url);
    if (answer->status != 200) throw std::runtime_error(url + ": HTTP status " + std::to_string(answer->status));
    if (answer->body.size() > maxBytes) throw std::runtime_error(url + " is too large");
    return answer->body;
}

ReleaseManifest AcceptFetchedRelease(const std::string& serverUrl, const std::string& name, const ReleaseTrust& trust) {
    TRACE_FUNCTION();
    std::string manifest = FetchReleasePart(serverUrl + name, kMaxReleaseManifestBytes);
    std::string signature = FetchReleasePart(serverUrl + name + ".sig", kMaxReleaseSignatureBytes);
    return AcceptRelease(serverUrl, manifest, signature, trust);
}

// The release a server keeps for launchers of this format, where the main
// one is in a newer format or signed with a newer key; it lists the
// settings files too. Without it the first refusal stands.
ReleaseManifest LegacyRelease(const std::string& serverUrl, const ReleaseTrust& trust, const ReleaseRefused& why) {
    TRACE_FUNCTION();
    const std::string name = LegacyReleaseName(trust.formatMajor);
    try {
        return AcceptFetchedRelease(serverUrl, name, trust);
    } catch (const std::exception& legacy) {
        throw std::runtime_error(std::string(why.what()) + "; " + name + ": " + legacy.what());
    }
}

ReleaseManifest FetchRelease(const std::string& serverUrl, const std::string& name, const ReleaseTrust& trust) {
    TRACE_FUNCTION();
    try {
        return AcceptFetchedRelease(serverUrl, name, trust);
    } catch (const ReleaseNeedsNewerLauncher& refused) {
        return LegacyRelease(serverUrl, trust, refused);
    } catch (const ReleaseUntrustedSignature& refused) {
        return LegacyRelease(serverUrl, trust, refused);
    }
}

void DownloadListedSettings(const std::string& serverUrl, const ReleaseTrust& trust, const std::string& url,
                            const fs::path& path) {
    TRACE_FUNCTION();
    if (url.rfind(serverUrl, 0) != 0) throw std::runtime_error(url + " is not on " + serverUrl);
    ReleaseManifest release = FetchRelease(serverUrl, kReleaseManifestName, trust);
    std::string relative = url.substr(serverUrl.size());
    const ReleaseFile* listed = release.Find(relative);
    if (!listed || listed->role != ReleaseRole::kSettings) {
        throw std::runtime_error(relative + " is not in the signed release as a settings file");
    }
    if (listed->size > kMaxXmlFileBytes) throw std::runtime_error(relative + " is listed larger than 4 MiB");
    CDownloadFile::download(url, path, {}, listed->size);
    std::error_code ec;
    if (fs::file_size(path, ec) != listed->size || ec || FileSha256Hex(path) != listed->sha256) {
        throw std::runtime_error(relative + " differs from the signed release");
    }
}

}  // namespace

SettingsDownloader VerifiedSettingsDownloader(std::string serverUrl, ReleaseTrust trust) {
    return [serverUrl = std::move(serverUrl), trust = std::move(trust)](const std::string& url, const fs::path& path) {
        TRACE_FUNCTION();
        try {
            DownloadListedSettings(serverUrl, trust, url, path);
        } catch (const std::exception& error) {
            platform::ClearReadOnlyAndDelete(path);
            LogLine(std::string("Settings.xml not taken from the server: ") + error.what());
            throw;
        }
    };
}

}  // namespace launcher
