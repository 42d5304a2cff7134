#include "app/launcher/LauncherApp.h"

#include <atomic>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>

#include "app/launcher/CommandLine.h"
#include "app/launcher/Console.h"
#include "app/launcher/DesktopEntry.h"
#include "app/launcher/FrontEnd.h"
#include "app/launcher/HeadlessFrontEnd.h"
#include "app/launcher/RunningClient.h"
#include "app/launcher/TerminalQuestion.h"
#include "core/release/ReleaseTrust.h"
#include "core/release/SignatureVerifier.h"
#include "core/net/SlowServers.h"
#include "core/settings/LauncherSettings.h"
#include "core/settings/SettingsFileNames.h"
#include "core/status/UpdateStatus.h"
#include "core/trace/CallTrace.h"
#include "core/trace/Log.h"
#include "core/update/UpdateWorker.h"
#include "core/update/UpdaterMode.h"
#include "core/update/VerifiedSettings.h"
#include "platform/FileSystem.h"
#include "platform/FolderWriters.h"
#include "platform/PlayerSession.h"
#include "platform/SingleInstance.h"
#include "platform/StopRequests.h"
#include "platform/Terminal.h"

namespace launcher {
namespace fs = std::filesystem;

namespace {

constexpr int kExitUsage = 64;
constexpr const char* kBuiltInUpdateCommand = "-update";

std::atomic<int> g_interrupts{0};
// The app's status, for the handler, which can reach nothing else; none
// before the status is made and after it is gone.
std::atomic<UpdateStatus*> g_status{nullptr};

static_assert(std::atomic<bool>::is_always_lock_free, "the cancel flag is set from a signal handler");
static_assert(std::atomic<UpdateStatus*>::is_always_lock_free, "the status is reached from a signal handler");

// The cancel flag is set at once, not at the front end's next look: a
// request of the settings download or of the worker sees it within a few
// hundred milliseconds, even when the server trickles.
void OnInterrupt() {
    g_interrupts.fetch_add(1);
    if (UpdateStatus* status = g_status.load()) status->SetCancel(true);
}

// Lends the app's status to the interrupt handler while it lives.
class InterruptTarget {
public:
    explicit InterruptTarget(UpdateStatus& status) { g_status.store(&status); }
    ~InterruptTarget() { g_status.store(nullptr); }
    InterruptTarget(const InterruptTarget&) = delete;
    InterruptTarget& operator=(const InterruptTarget&) = delete;
};

Endpoints ChosenEndpoints(const CommandLine& line) {
    Endpoints endpoints = DefaultEndpoints();
    if (line.updateServer) endpoints.updateServerUrl = *line.updateServer;
    if (line.pingHost) endpoints.pingHost = *line.pingHost;
    if (line.seedServer) endpoints.seedServer = *line.seedServer;
    return endpoints;
}

// One launcher per installation: two on the same folders would fight over
// the packs, while separate installations may update side by side, however
// a start spells the folder. A second start on the same folders asks the
// running one to show its window.
std::string InstanceName(const fs::path& programFolder) {
    return "OstrandOnlineLauncherApp-" + std::to_string(std::hash<std::string>{}(platform::FolderIdentity(programFolder)));
}

void CreateGameFolders(const LauncherSettings& settings) {
    const fs::path& root = settings.programFolder;
    platform::CreateOneFolder(platform::JoinSetting(root, settings.PackFolder, "audio"));
    platform::CreateOneFolder(platform::JoinSetting(root, settings.GameFolder));
    platform::CreateOneFolder(platform::JoinSetting(root, settings.GameFolder, "locales"));
}

std::string UnwritableFolderMessage(const fs::path& folder) {
    return "The launcher cannot write to its installation folder\n  " + folder.string() +
           "\nso it cannot keep the game up to date there. Give your user the right to write to this folder, "
           "or install the game in a folder of your own: the launcher never needs administrator rights.";
}

// A second start on the same installation: the running launcher shows its
// window and this one ends quietly, as a click on a menu entry should. The
// running one hears the request once its window is up, which may take a
// settings download; only a launcher that never listens is reported.
int HandOverToRunningLauncher(platform::SingleInstance& instance, Console& console, const fs::path& programFolder) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!instance.RequestRestore()) {
        if (std::chrono::steady_clock::now() >= giveUp) {
            const std::string& why = instance.RestoreProblem();
            console.Error("launcher: another launcher is already running for " + programFolder.string() +
                          ", and does not answer" + (why.empty() ? "" : ": " + why));
            return kExitFailed;
        }
        // How soon a window that has just come up is shown; the waits cost nothing.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return kExitCompleted;
}

// What closing the launcher does: keep the player's choices, stop the worker.
// False when the worker did not end within the bound.
bool SaveAllModified(UpdateStatus& status, WorkerRunner& worker) {
    save_settings();
    status.SetCancel(true);
    return worker.StopUpdateThread(true);
}

}  // namespace

int RunLauncherApp(const std::vector<std::string>& arguments, const WindowSupport& window,
                   const ReleaseIdentity& release) {
    TRACE_FUNCTION();
    CommandLine line = ParseCommandLine(arguments);
    if (!line.error.empty()) {
        std::fprintf(stderr, "launcher: %s\n\n%s", line.error.c_str(), UsageText().c_str());
        return kExitUsage;
    }
    if (line.help) {
        std::fputs(UsageText().c_str(), stdout);
        return 0;
    }
    if (line.version) {
        std::printf("launcher %s\n", LAUNCHER_VERSION_TEXT);
        return 0;
    }
    if (line.installDesktopEntry) {
        const fs::path data = PlayerDataFolder();
        std::string problem = InstallDesktopEntry(platform::ExecutablePath(), data);
        if (!problem.empty()) {
            std::fprintf(stderr, "launcher: no desktop entry: %s\n", problem.c_str());
            return kExitFailed;
        }
        std::printf("launcher: desktop entry, icon and metainfo installed below %s\n", platform::Utf8Of(data).c_str());
        return 0;
    }

    fs::path programFolder = line.programFolder ? fs::absolute(*line.programFolder) : platform::ExecutableFolder();
    InitSettings(programFolder, line.languageSwitch, ChosenEndpoints(line));

    bool interactive = platform::StandardStreamsAreTerminal();
    auto console = std::make_shared<Console>(interactive);
    // From here on the core's diagnostics, which can quote the server's
    // texts, reach the terminal only through the console's filter.
    ConsoleLogSink logSink(console);
    OnError onError = line.onError.value_or(interactive ? OnError::kAsk : OnError::kExit);
    auto terminalQuestion = std::make_shared<TerminalQuestion>(console, onError);
    // What the worker and the front end share: the published status with the
    // run's error report, where the worker's questions go, and the worker.
    UpdateStatus status;
    QuestionSink questions;
    questions.Install(terminalQuestion);
    WorkerRunner worker(status, questions);
    // The settings download on this thread ends on the cancel flag too.
    CancelScope cancelScope(status);
    InterruptTarget interruptTarget(status);

    // Declared before the instance guard, so that the guard's restore listener,
    // which calls into the front end, has ended before the front end goes.
    std::unique_ptr<FrontEnd> frontEnd;
    std::unique_ptr<platform::SingleInstance> instance;
    if (!IsUpdateCommand(line, kBuiltInUpdateCommand)) {
        instance = std::make_unique<platform::SingleInstance>(InstanceName(programFolder));
        if (!instance->Acquire(std::chrono::milliseconds(1500)))
            return HandOverToRunningLauncher(*instance, *console, programFolder);
        if (!instance->GuardProblem().empty()) {
            LogLine("launcher: running without the single-instance guard: " + instance->GuardProblem());
        }
    }
    if (std::string why = platform::WhyOtherUsersCanChange(programFolder); !why.empty()) {
        LogLine("launcher: warning: other users can change the launcher's folder " + platform::Utf8Of(programFolder) +
                " (" + why + "): they could plant a key or a program the launcher trusts");
    }

    // Before the settings download: Ctrl+C or SIGTERM while the server
    // trickles must end the launcher as cancelled, not wait for the server.
    platform::InstallStopRequestHandler(OnInterrupt);
    // A server that let the start's settings download pass a limit is not
    // waited on again by the first update run; Check update tries it afresh.
    SlowServers slowAtStart;
    const auto loadServerSettings = [release](SlowServers* slowServers) {
        const LauncherSettings start = SettingsSnapshot();
        load_settings(VerifiedSettingsDownloader(
            start.endpoints.updateServerUrl,
            ReleaseTrust{
                release.publicKeys, start.programFolder / kReleaseSequenceFileName, {}, false, release.formatMajor},
            start.programFolder / kServerSettingsFileName, slowServers));
    };
    loadServerSettings(&slowAtStart);
    std::setlocale(LC_ALL, "");

    LauncherSettings settings = SettingsSnapshot();
    const bool updaterMode = IsUpdateCommand(line, settings.UpdateCommand);
    // The updater mode has no front end to hear an interrupt: it ends at
    // once, as it always did.
    if (updaterMode) platform::RemoveStopRequestHandler();
    if (g_interrupts > 0) return kExitCanceled;
    if (updaterMode) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        return RunUpdaterMode(settings, questions) ? kExitCompleted : kExitFailed;
    }
    // No named "NameOfMutexObject" marker is made: nothing on this system
    // waits on one, and the instance guard above keeps the launcher single.

    const bool withWindow = !line.headless && window.create && window.available && window.available();
    if (line.screenshot && !withWindow) {
        console->Error("launcher: --screenshot needs the window, and there is none (--headless or no display)");
        return kExitUsage;
    }
    // The player's choices are saved first: the load reads them back.
    const auto saveAllModified = [&status, &worker] { return SaveAllModified(status, worker); };
    FrontEndStart frontEndStart{status,
                                questions,
                                worker,
                                line,
                                console,
                                g_interrupts,
                                saveAllModified,
                                [loadServerSettings] {
                                    save_settings();
                                    loadServerSettings(nullptr);
                                },
                                release};
    if (withWindow) {
        frontEnd = window.create(frontEndStart);
    } else {
        frontEnd = std::make_unique<HeadlessFrontEnd>(status, worker, console, terminalQuestion,
                                                      settings.endpoints.pingHost, line.seedSeconds, g_interrupts);
    }
    if (!platform::PlayerCanWriteFolder(programFolder)) {
        frontEnd->ShowError(UnwritableFolderMessage(programFolder));
        return kExitFailed;
    }
    CreateGameFolders(settings);
    if (!frontEnd->Show()) return kExitFailed;
    if (instance && !instance->ListenForRestore([target = frontEnd.get()] { target->Restore(); }) &&
        !instance->RestoreProblem().empty()) {
        LogLine("launcher: " + instance->RestoreProblem());
    }

    auto ask = [target = frontEnd.get()](const std::string& caption, const std::string& message,
                                         const std::string& secondKey) {
        return target->Ask(caption, message, secondKey);
    };
    if (CheckRunningClient(PlayerClientHooks(settings.GameFilename, ask))) {
        // The player keeps the game running: the launcher leaves at once,
        // saving nothing. Without a window, scripts learn that no update ran.
        return withWindow ? kExitCompleted : kExitCanceled;
    }

    WorkerOptions workerOptions = DefaultWorkerOptions();
    workerOptions.updatePublicKey = release.publicKeys;
    workerOptions.releaseFormatMajor = release.formatMajor;
    workerOptions.downloadRateLimit = line.downloadLimit;
    workerOptions.verifyAllPacks = line.verify;
    workerOptions.reportTimings = line.timings;
    workerOptions.slowServers = slowAtStart.Servers();
    worker.StartUpdateThread(std::move(workerOptions));
    // The window ends with 0 however the run ended; its error boxes told the player.
    int exitCode =
        status.State() == LAUNCHER_RESTARTING ? (withWindow ? kExitCompleted : kExitRestarting) : frontEnd->Run();
    if (!SaveAllModified(status, worker)) {
        // A worker stuck in a blocking call must not run on into the
        // destruction of the objects it shares with this start-up.
        std::fflush(nullptr);
        std::_Exit(exitCode);
    }
    return exitCode;
}

}  // namespace launcher
