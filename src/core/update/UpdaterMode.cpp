// Handing over to a new launcher: the old launcher starts the downloaded
// updater, and the updater, started with the update command, puts a copy of
// itself in the launcher's place.

#include "core/update/UpdaterMode.h"

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "core/locale/Localizer.h"
#include "core/status/UserQuestion.h"
#include "core/trace/CallTrace.h"
#include "core/trace/ErrorReport.h"
#include "core/trace/Log.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/ProcessIdentity.h"
#include "platform/Processes.h"

namespace launcher {
namespace fs = std::filesystem;
using platform::ProcessHandle;

namespace {

constexpr auto kLauncherExitTimeout = std::chrono::milliseconds(10000);

// The process id the old launcher left us; none when we were started some
// other way (a player typing the update command, for instance).
std::optional<pid_t> HandedOverLauncherPid() {
    TRACE_FUNCTION();
    const char* value = std::getenv(kLauncherPidVariable);
    if (value == nullptr) return std::nullopt;
    const std::string_view text(value);
    long pid = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), pid);
    if (error != std::errc() || end != text.data() + text.size() || pid <= 0 || static_cast<pid_t>(pid) != pid) {
        LogLine(std::string(kLauncherPidVariable) + " is no process id (\"" + std::string(text) +
                "\"): no launcher is waited for");
        return std::nullopt;
    }
    return static_cast<pid_t>(pid);
}

// The old launcher while it still runs from `launcherFile`; an invalid
// handle when it has already ended, as it usually has after the pause before
// the updater mode, or when the id belongs to some other program.
ProcessHandle RunningOldLauncher(const fs::path& launcherFile) {
    TRACE_FUNCTION();
    std::optional<pid_t> pid = HandedOverLauncherPid();
    if (!pid) return {};
    ProcessHandle launcher = platform::OpenProcessRunning(*pid, launcherFile);
    if (!launcher.valid() && ProcessHandle(*pid).valid()) {
        LogLine("Process " + std::to_string(*pid) + " is not the launcher " + launcherFile.string() +
                ": it is left alone");
    }
    return launcher;
}

// Gives the old launcher time to close by itself and ends it after that.
// False when it could not be waited for or would not end (shown if need be).
bool AwaitOldLauncherExit(ProcessHandle& launcher, QuestionSink& questions) {
    TRACE_FUNCTION();
    ProcessHandle::WaitResult result = launcher.Wait(kLauncherExitTimeout);
    if (result == ProcessHandle::WaitResult::kTimedOut) {
        launcher.Terminate();
        result = launcher.Wait(kLauncherExitTimeout);
        if (result == ProcessHandle::WaitResult::kTimedOut) return false;
    }
    if (result == ProcessHandle::WaitResult::kFailed) {
        questions.ShowErrorBox(getL("LauncherUpdateFailProcessBusy"));
        return false;
    }
    return true;
}

}  // namespace

fs::path PartialDownloadName(const fs::path& destination) {
    fs::path partial = destination;
    partial += ".download";
    return partial;
}

bool RunUpdaterMode(const LauncherSettings& settings, QuestionSink& questions) {
    TRACE_FUNCTION();
    fs::path self = platform::ExecutablePath();
    fs::path target = self.parent_path() / settings.LauncherFilename;
    ProcessHandle oldLauncher = RunningOldLauncher(target);
    if (oldLauncher.valid() && !AwaitOldLauncherExit(oldLauncher, questions)) return false;
    if (!platform::Exists(target)) {
        questions.ShowErrorBox(getL("FailedDeleteFile"));
        return false;
    }
    // A copy beside the launcher, renamed over it: a failed copy never leaves
    // the player without a launcher.
    fs::path partial = PartialDownloadName(target);
    std::error_code ec;
    fs::copy_file(self, partial, fs::copy_options::overwrite_existing, ec);
    if (ec || !platform::CopyExecutePermission(self, partial)) {
        platform::ClearReadOnlyAndDelete(partial);
        questions.ShowErrorBox(getL("UNKNOWN_ERROR_MSG"));
        return false;
    }
    if (!platform::ReplaceFileDurably(partial, target)) {
        platform::ClearReadOnlyAndDelete(partial);
        questions.ShowErrorBox(getL("FailedDeleteFile"));
        return false;
    }
    // The new launcher is no updater and hands nothing over.
    const platform::EnvironmentChanges clean = {{kLauncherPidVariable, std::nullopt}};
    if (!platform::StartProcess(target, {}, target.parent_path(), clean).valid()) {
        questions.ShowErrorBox(getL("UNKNOWN_ERROR_MSG"));
        return false;
    }
    return true;
}

}  // namespace launcher
