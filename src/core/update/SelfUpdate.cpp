// Self-update: the launcher updater and the client executable are downloaded,
// checked against the studio's signature, and only then kept or run.

#include "core/locale/Localizer.h"
#include "core/net/Http.h"
#include "core/status/UpdateStatus.h"
#include "core/status/UserQuestion.h"
#include "core/trace/CallTrace.h"
#include "core/trace/ErrorReport.h"
#include "core/update/SignatureVerifier.h"
#include "core/update/UpdateThread.h"
#include "core/update/UpdaterMode.h"
#include "platform/FileSystem.h"
#include "platform/Processes.h"

namespace launcher {
namespace fs = std::filesystem;

namespace {

// Ed25519 signatures are 64 bytes; anything much longer is not one.
constexpr std::size_t kMaxSignatureBytes = 1024;

// The detached signature published beside the file, or empty when there is none.
std::string FetchSignature(const std::string& url) {
    TRACE_FUNCTION();
    try {
        std::optional<ShortAnswer> answer = FetchShortAnswer(url + ".sig", kMaxSignatureBytes);
        if (answer && answer->status == 200) return answer->body;
    } catch (const HttpError&) {
    }
    return {};
}


}  // namespace

void CUpdateThread::DownloadVerifiedExecutable(const std::string& url, const fs::path& destination, int stateCode,
                                               const std::string& sizeKey, const std::string& contentKey) {
    TRACE_FUNCTION();
    bool launcher = stateCode == LAUNCHER_DOWNLOADING;
    std::uint64_t& total = launcher ? launcherTotal_ : clientTotal_;
    std::uint64_t& done = launcher ? launcherDone_ : clientDone_;
    HttpHeaders headers;
    GetHttpHeaders(url, headers);
    total = headers.contentLength;
    done = 0;
    if (total == 0) RaiseError(sizeKey, __LINE__);

    // Downloaded beside the destination and renamed over it only once
    // verified, so a failed or refused download never costs the old file.
    fs::path partial = PartialDownloadName(destination);
    auto progress = [&, stateCode](std::uint32_t bytes, bool& stop) {
        done += bytes;
        SetState(stateCode, total != 0 ? static_cast<int>(done * 100 / total) : 0);
        stop = IsCanceled();
    };
    try {
        DownloadFile(url, partial, progress, contentKey);
    } catch (const LauncherError&) {
        platform::ClearReadOnlyAndDelete(partial);
        throw;
    }
    if (IsCanceled()) platform::ClearReadOnlyAndDelete(partial);
    ThrowIfCanceled();

    std::string signature = FetchSignature(url);
    if (signature.empty() || !VerifyFileSignature(partial, signature, options_.updatePublicKey)) {
        platform::ClearReadOnlyAndDelete(partial);
        RaiseError(contentKey, __LINE__);
    }
    fs::path reference = launcher ? options_.launcherExecutable : destination;
    platform::CopyExecutePermission(reference, partial);
    if (!platform::ReplaceFileDurably(partial, destination)) {
        platform::ClearReadOnlyAndDelete(partial);
        RaiseError(contentKey, __LINE__);
    }
}

void CUpdateThread::DownloadLauncherUpdater() {
    TRACE_FUNCTION();
    std::string url = settings_.currentUpdateUrl + settings_.PatchStoreUrl + settings_.UpdaterFilename;
    fs::path destination = platform::JoinSetting(workingFolder_, "", settings_.UpdaterFilename);
    DownloadVerifiedExecutable(url, destination, LAUNCHER_DOWNLOADING, "LAUNCHER_GET_FILE_SIZE_ERROR_MSG",
                               "LAUNCHER_GET_FILE_CONTENT_ERROR_MSG");
}

void CUpdateThread::DownloadClientUpdater() {
    TRACE_FUNCTION();
    std::string url = settings_.currentUpdateUrl + settings_.PatchStoreUrl + settings_.GameFilename;
    fs::path gameFolder = platform::JoinSetting(workingFolder_, settings_.GameFolder);
    fs::path destination = platform::JoinSetting(workingFolder_, settings_.GameFolder, settings_.GameFilename);
    if (!platform::IsFolder(gameFolder)) {
        std::error_code ec;
        fs::create_directories(gameFolder, ec);
    }
    DownloadVerifiedExecutable(url, destination, CLIENT_DOWNLOADING, "CLIENT_GET_FILE_SIZE_ERROR_MSG",
                               "CLIENT_GET_FILE_CONTENT_ERROR_MSG");
}

void CUpdateThread::PrepareWorkingPlace() {
    TRACE_FUNCTION();
    fs::path temp = TempFolder();
    if (!platform::IsFolder(temp)) {
        std::error_code ec;
        fs::create_directories(temp, ec);
    }
}

void CUpdateThread::ReleaseWorkingPlace() {
    TRACE_FUNCTION();
    // The temporary folder stays: later runs find their torrents and archives there.
}

}  // namespace launcher
