#include "core/update/VerifiedSettings.h"

#include <stdexcept>

#include "core/net/Http.h"
#include "core/net/SlowServers.h"
#include "core/release/Sha256.h"
#include "core/trace/ErrorReport.h"
#include "core/trace/CallTrace.h"
#include "core/trace/Log.h"
#include "core/xml/XmlLimits.h"
#include "platform/FileSystem.h"

namespace launcher {
namespace fs = std::filesystem;

namespace {

std::string FetchReleasePart(const std::string& url, std::size_t maxBytes, const HttpTimeouts& limits) {
    TRACE_FUNCTION();
    std::optional<ShortAnswer> answer = FetchShortAnswer(url, maxBytes + 1, limits);
    if (!answer) throw std::runtime_error("cannot reach " + url);
    if (answer->status != 200) throw std::runtime_error(url + ": HTTP status " + std::to_string(answer->status));
    if (answer->body.size() > maxBytes) throw std::runtime_error(url + " is too large");
    return answer->body;
}

ReleaseManifest AcceptFetchedRelease(const std::string& serverUrl, const std::string& name, const ReleaseTrust& trust,
                                     const HttpTimeouts& limits) {
    TRACE_FUNCTION();
    std::string manifest = FetchReleasePart(serverUrl + name, kMaxReleaseManifestBytes, limits);
    std::string signature = FetchReleasePart(serverUrl + name + ".sig", kMaxReleaseSignatureBytes, limits);
    return AcceptRelease(serverUrl, manifest, signature, trust);
}

// The release a server keeps for launchers of this format, where the main
// one is in a newer format or signed with a newer key; it lists the
// settings files too. Without it the first refusal stands.
ReleaseManifest LegacyRelease(const std::string& serverUrl, const ReleaseTrust& trust, const ReleaseRefused& why,
                              const HttpTimeouts& limits) {
    TRACE_FUNCTION();
    const std::string name = LegacyReleaseName(trust.formatMajor);
    try {
        return AcceptFetchedRelease(serverUrl, name, trust, limits);
    } catch (const std::exception& legacy) {
        throw std::runtime_error(std::string(why.what()) + "; " + name + ": " + legacy.what());
    }
}

ReleaseManifest FetchRelease(const std::string& serverUrl, const std::string& name, const ReleaseTrust& trust,
                             const HttpTimeouts& limits) {
    TRACE_FUNCTION();
    try {
        return AcceptFetchedRelease(serverUrl, name, trust, limits);
    } catch (const ReleaseNeedsNewerLauncher& refused) {
        return LegacyRelease(serverUrl, trust, refused, limits);
    } catch (const ReleaseUntrustedSignature& refused) {
        return LegacyRelease(serverUrl, trust, refused, limits);
    }
}

bool MatchesListed(const fs::path& file, const ReleaseFile& listed) {
    std::error_code ec;
    return fs::file_size(file, ec) == listed.size && !ec && FileSha256Hex(file) == listed.sha256;
}

void DownloadListedFile(const std::string& url, const fs::path& path, const ReleaseFile& listed,
                        const HttpTimeouts& limits) {
    TRACE_FUNCTION();
    CDownloadFile::download(url, path, limits, listed.size);
    if (!MatchesListed(path, listed)) throw std::runtime_error(listed.path + " differs from the signed release");
}

// The server vouches for a file it did not deliver: the kept copy stands in
// only when it is that very file. Anything else would let whoever holds
// the file back keep the launcher on older settings than its release, and
// leave behind what only the newer settings name.
void FallBackToKeptCopy(const ReleaseFile& listed, const fs::path& keptCopy, const fs::path& path,
                        const std::exception& why) {
    TRACE_FUNCTION();
    if (!platform::Exists(keptCopy) || !MatchesListed(keptCopy, listed)) {
        throw KeptSettingsOutdated(std::string(why.what()) + ", and the kept copy is not the file its signed release lists");
    }
    std::error_code ec;
    fs::copy_file(keptCopy, path, fs::copy_options::overwrite_existing, ec);
    if (ec) throw std::runtime_error("cannot copy the kept settings: " + ec.message());
    LogLine(std::string("Settings.xml: ") + why.what() + "; the kept copy is the file the signed release lists");
}

void DownloadListedSettings(const std::string& serverUrl, const ReleaseTrust& trust, const fs::path& keptCopy,
                            SlowServers& slowServers, const std::string& url, const fs::path& path) {
    TRACE_FUNCTION();
    if (url.rfind(serverUrl, 0) != 0) throw std::runtime_error(url + " is not on " + serverUrl);
    // A server that passed one limit is not waited on again: a trickling
    // server costs one deadline, not one per file.
    HttpTimeouts limits;
    limits.slowServers = &slowServers;
    ReleaseManifest release = FetchRelease(serverUrl, kReleaseManifestName, trust, limits);
    std::string relative = url.substr(serverUrl.size());
    const ReleaseFile* listed = release.Find(relative);
    if (!listed || listed->role != ReleaseRole::kSettings) {
        throw std::runtime_error(relative + " is not in the signed release as a settings file");
    }
    if (listed->size > kMaxXmlFileBytes) throw std::runtime_error(relative + " is listed larger than 4 MiB");
    try {
        DownloadListedFile(url, path, *listed, limits);
    } catch (const UpdateCanceled&) {
        throw;
    } catch (const std::exception& error) {
        FallBackToKeptCopy(*listed, keptCopy, path, error);
    }
}

}  // namespace

SettingsDownloader VerifiedSettingsDownloader(std::string serverUrl, ReleaseTrust trust, fs::path keptCopy,
                                              SlowServers* slowServers) {
    return [serverUrl = std::move(serverUrl), trust = std::move(trust), keptCopy = std::move(keptCopy), slowServers](
               const std::string& url, const fs::path& path) {
        TRACE_FUNCTION();
        SlowServers ownRecord;
        try {
            DownloadListedSettings(serverUrl, trust, keptCopy, slowServers ? *slowServers : ownRecord, url, path);
        } catch (const std::exception& error) {
            platform::ClearReadOnlyAndDelete(path);
            LogLine(std::string("Settings.xml not taken from the server: ") + error.what());
            throw;
        }
    };
}

}  // namespace launcher
