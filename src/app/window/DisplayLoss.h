#pragma once
// When the display server goes away under the window (the player logs out,
// a virtual display is killed), Qt ends the process with exit(1) from inside
// its event loop. exit() destroys the process's objects under the worker,
// which still runs, and was seen to hang there for good: holding the
// instance lock, deaf to SIGTERM. While a guard lives, the launcher ends
// itself first instead: what closing saves is saved, the worker is stopped
// within its bound, and the process ends at once, which drops the lock.

#include <QObject>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace launcher {

class DisplayLossGuard : public QObject {
public:
    // The exit code of a launcher whose display went away.
    static constexpr int kExitCode = 1;

    // `saveAll`: what closing the launcher does. Create on the window's thread.
    explicit DisplayLossGuard(std::function<void()> saveAll);
    // From here on an exit is the launcher's own again.
    ~DisplayLossGuard() override;

private:
    void LookAtTheDisplay();

    std::unique_ptr<QSocketNotifier> xConnection_;
};

}  // namespace launcher
