/*
 * Walks the configured prerequisites in order and, where a probe file is absent, downloads the
 * package to a temporary file, compares its SHA-256 with the configured one and runs it with a
 * fresh folder to unpack into. A setup program inside that folder runs next when one is named.
 * State, progress and cancellation all go through the shared run. The digest check has to stay
 * between the download and the first RunProgram, because nothing later looks at the package's
 * content.
 */
#include "core/update/PrerequisitesStage.h"

#include <optional>
#include <vector>

#include "core/net/Http.h"
#include "core/release/Sha256.h"
#include "core/status/ProgressText.h"
#include "core/status/UpdateStatus.h"
#include "core/trace/CallTrace.h"
#include "core/trace/ErrorReport.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/Processes.h"

namespace launcher {
namespace fs = std::filesystem;

namespace {

// A new empty file "OO_XXXXXX" in the user's temporary folder, or empty.
fs::path MakeTempFileName() {
    TRACE_FUNCTION();
    return platform::MakeUniqueFile(fs::temp_directory_path(), "OO_").value_or(fs::path());
}

// temp + "OO" + n for the first n whose folder could be created.
fs::path MakeUniqueTempFolder() {
    TRACE_FUNCTION();
    std::optional<fs::path> folder = platform::MakeUniqueFolder(fs::temp_directory_path(), "OO");
    if (!folder) throw LauncherError();
    return *folder;
}

// Works on copies and replaces only the first "{folder}" of an argument; 8 is the length of that
// token. A slash is added, so "/T:{folder}" with the folder /tmp/OO1 becomes "/T:/tmp/OO1/". An
// argument without the token passes through unchanged.
std::vector<std::string> WithFolder(const std::vector<std::string>& arguments, const fs::path& folder) {
    std::vector<std::string> result;
    for (std::string argument : arguments) {
        std::size_t at = argument.find("{folder}");
        if (at != std::string::npos) argument.replace(at, 8, folder.string() + "/");
        result.push_back(std::move(argument));
    }
    return result;
}

}  // namespace

void PrerequisitesStage::InstallPrerequisites() {
    TRACE_FUNCTION();
    run_.SetState(CHECK_DIRECTX, -1);
    for (const Prerequisite& prerequisite : run_.Options().prerequisites) {
        if (platform::Exists(prerequisite.probeFile)) continue;
        HttpHeaders headers;
        GetHttpHeaders(prerequisite.packageUrl, headers, run_.RequestLimits());
        const std::uint64_t total = headers.contentLength;
        std::uint64_t done = 0;
        fs::path package = MakeTempFileName();
        run_.SetState(DOWNLOAD_DIRECTX, -1);
        auto progress = [&](std::uint32_t bytes, bool& stop) {
            TRACE_FUNCTION();
            done += bytes;
            run_.SetState(DOWNLOAD_DIRECTX, Percent(static_cast<std::int64_t>(done), static_cast<std::int64_t>(total)));
            run_.Status().SetSizeText(SizeText(done, total));
            stop = run_.IsCanceled();
        };
        DownloadFile(prerequisite.packageUrl, package, progress, "INTERNET_ERROR_MSG", run_.RequestLimits());
        if (run_.RunCanceled() || run_.CurrentState() == UPDATE_FAILED) return;
        // An empty digest counts as a mismatch, so a package configured without one is not run.
        // The comparison is exact text, which is why letter case matters in the configured value.
        if (prerequisite.sha256.empty() || FileSha256Hex(package) != prerequisite.sha256) {
            // Never run what does not match; a download cut short by a cancel
            // ends here too.
            platform::ClearReadOnlyAndDelete(package);
            run_.ThrowIfCanceled();
            continue;
        }
        run_.SetState(INSTALL_DIRECTX, -1);
        // Created before the package runs, because the package's arguments have to name it.
        fs::path folder = MakeUniqueTempFolder();
        platform::MakeOwnerOnlyExecutable(package);
        platform::RunProgram(package, WithFolder(prerequisite.packageArguments, folder), fs::current_path());
        platform::ClearReadOnlyAndDelete(package);
        if (!prerequisite.setupProgram.empty() && platform::IsContainedRelativePath(prerequisite.setupProgram)) {
            platform::RunProgram(folder / prerequisite.setupProgram, WithFolder(prerequisite.setupArguments, folder),
                                 fs::current_path());
        }
        platform::RemoveTreeSilently(folder);
        run_.ThrowIfCanceled();
    }
}

}  // namespace launcher
