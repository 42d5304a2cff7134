#pragma once
// Keeps the launcher to one instance per user and lets a second start ask the
// running one to show its window again.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace launcher::platform {

class SingleInstance {
public:
    // `name` identifies the application ("OstrandOnlineLauncherApp").
    explicit SingleInstance(std::string name);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Tries for up to `timeout` to become the one running instance.
    bool Acquire(std::chrono::milliseconds timeout);
    // Called by the running instance: `onRestore` runs (on a background thread)
    // whenever another start asks for the window.
    void ListenForRestore(std::function<void()> onRestore);
    // Called by a second start: asks the running instance to restore its window.
    bool RequestRestore();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace launcher::platform
