#pragma once
// What the player sees and answers: the window or the terminal. Both share
// one start-up (LauncherApp), which calls these at its steps in order.

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "app/launcher/CommandLine.h"
#include "app/launcher/Console.h"
#include "core/release/ReleaseTrust.h"
#include "core/status/UpdateStatus.h"
#include "core/status/UserQuestion.h"
#include "core/update/UpdateWorker.h"

namespace launcher {

class FrontEnd {
public:
    virtual ~FrontEnd() = default;
    // Builds and shows what the player sees; false ends the start-up.
    virtual bool Show() = 0;
    // A question with the buttons "Exit" (result 8) and the one labelled by
    // the locale key `secondKey` (result 4); caption and message are ready texts.
    virtual int Ask(const std::string& caption, const std::string& message, const std::string& secondKey) = 0;
    // An error the player reads before the launcher goes on or ends.
    virtual void ShowError(const std::string& message) = 0;
    // Any thread: another start of the launcher asked to see this one.
    virtual void Restore() = 0;
    // Runs while the worker works, until the launcher is to end; the exit code.
    virtual int Run() = 0;
};

// What a front end gets from the start-up.
struct FrontEndStart {
    // The app's, shared with the worker: what the front end shows, where it
    // answers the worker's questions, and the worker to restart and watch.
    UpdateStatus& status;
    QuestionSink& questions;
    WorkerRunner& worker;
    const CommandLine& line;
    std::shared_ptr<Console> console;
    // Ctrl+C and SIGTERM so far.
    const std::atomic<int>& interrupts;
    // What closing the launcher does: keeps the player's choices, stops the
    // worker within its bound (false when it did not end in time).
    std::function<bool()> saveAllModified;
    // What Check update does before the new run: keeps the player's choices
    // and fetches the server's settings again (or takes the last verified
    // copy). Runs off the front end's thread, and may wait on the network.
    std::function<void()> reloadSettings;
    // The keys and release format this launcher trusts.
    ReleaseIdentity release = BuiltInReleaseIdentity();
};

// The window, when the launcher is built with one.
struct WindowSupport {
    // Whether there is a display to open it on.
    std::function<bool()> available;
    std::function<std::unique_ptr<FrontEnd>(const FrontEndStart&)> create;
};

}  // namespace launcher
