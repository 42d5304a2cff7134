#pragma once
// Follows the game client that Play started, so that the launcher, hidden
// in the tray while the game runs, comes back when the game ends, and says
// so when the client failed right at its start.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <memory>

#include "app/window/GameLaunch.h"

namespace launcher {

class GameWatch : public QObject {
    Q_OBJECT

public:
    // How often the client is looked at: the player sees the window come
    // back within this time, and a look costs one system call.
    static constexpr int kLookMs = 250;
    // A client ending with an error this soon after its start did not come
    // up at all (a missing library, a refused start-up argument): the player
    // saw nothing of the game and needs to be told. Later ends are the game's
    // own business.
    static constexpr int kAtOnceMs = 10000;

    explicit GameWatch(QObject* parent);

    // Follows `game` from now on, instead of any client followed before.
    void Follow(std::unique_ptr<StartedGame> game);
    bool Following() const { return game_ != nullptr; }

signals:
    // `failedAtOnce`: it ended with an error within kAtOnceMs of its start.
    void Ended(int exitCode, bool failedAtOnce);

private:
    void Look();

    std::unique_ptr<StartedGame> game_;
    QElapsedTimer started_;
    QTimer looks_;
};

}  // namespace launcher
