// Handing over to a new launcher: the old launcher starts the downloaded
// updater, and the updater, started with the update command, puts a copy of
// itself in the launcher's place.

#include <unistd.h>

#include "core/locale/Localizer.h"
#include "core/status/UserQuestion.h"
#include "core/trace/CallTrace.h"
#include "core/trace/ErrorReport.h"
#include "core/update/UpdateThread.h"
#include "core/update/UpdaterMode.h"
#include "platform/FileSystem.h"
#include "platform/Processes.h"

namespace launcher {
namespace fs = std::filesystem;

fs::path PartialDownloadName(const fs::path& destination) {
    fs::path partial = destination;
    partial += ".download";
    return partial;
}

void CUpdateThread::RunLauncherUpdater() {
    TRACE_FUNCTION();
    if (settings_.currentUpdateUrl.find("test") == std::string::npos) {
        // The new launcher starts from its built-in and downloaded settings.
        platform::ClearReadOnlyAndDelete(workingFolder_ / "Settings.xml");
    }
    fs::path updater = platform::JoinSetting(workingFolder_, "", settings_.UpdaterFilename);
    platform::ProcessHandle process = platform::StartProcess(updater, {settings_.UpdateCommand}, workingFolder_);
    if (!process.valid()) {
        if (!platform::Exists(updater) || ::access(updater.c_str(), X_OK) != 0) {
            RaiseError(getL("ERROR_ACCESS_DENIED") + updater.string(), __LINE__);
        }
        RaiseError("UPDATE_ERROR_MSG", __LINE__);
    }
}

bool RunUpdaterMode(const LauncherSettings& settings) {
    TRACE_FUNCTION();
    fs::path self = platform::ExecutablePath();
    fs::path target = self.parent_path() / settings.LauncherFilename;
    platform::ProcessHandle old = platform::FindProcessByName(settings.LauncherFilename);
    if (old.valid()) {
        using platform::ProcessHandle;
        ProcessHandle::WaitResult result = old.Wait(std::chrono::milliseconds(10000));
        if (result == ProcessHandle::WaitResult::TimedOut) {
            old.Terminate();
            result = old.Wait(std::chrono::milliseconds(10000));
            if (result == ProcessHandle::WaitResult::TimedOut) return false;
        }
        if (result == ProcessHandle::WaitResult::Failed) {
            ShowErrorBox(getL("LauncherUpdateFailProcessBusy"));
            return false;
        }
    }
    if (!platform::Exists(target)) {
        ShowErrorBox(getL("FailedDeleteFile"));
        return false;
    }
    // A copy beside the launcher, renamed over it: a failed copy never leaves
    // the player without a launcher.
    fs::path partial = PartialDownloadName(target);
    std::error_code ec;
    fs::copy_file(self, partial, fs::copy_options::overwrite_existing, ec);
    if (ec || !platform::CopyExecutePermission(self, partial)) {
        platform::ClearReadOnlyAndDelete(partial);
        ShowErrorBox(getL("UNKNOWN_ERROR_MSG"));
        return false;
    }
    if (!platform::ReplaceFileDurably(partial, target)) {
        platform::ClearReadOnlyAndDelete(partial);
        ShowErrorBox(getL("FailedDeleteFile"));
        return false;
    }
    if (!platform::StartProcess(target, {}, target.parent_path()).valid()) {
        ShowErrorBox(getL("UNKNOWN_ERROR_MSG"));
        return false;
    }
    return true;
}

}  // namespace launcher
