/*
 * Polls a started game on a timer and signals its end once, with a verdict on whether it failed at
 * its start.
 */
#include "app/window/GameWatch.h"

#include "core/trace/CallTrace.h"

namespace launcher {

GameWatch::GameWatch(QObject* parent) : QObject(parent) { connect(&looks_, &QTimer::timeout, this, &GameWatch::Look); }

void GameWatch::Follow(std::unique_ptr<StartedGame> game) {
    TRACE_FUNCTION();
    game_ = std::move(game);
    started_.start();
    if (game_)
        looks_.start(kLookMs);
    else
        looks_.stop();
}

void GameWatch::Look() {
    if (!game_) return;
    const std::optional<int> exitCode = game_->ExitCode();
    if (!exitCode) return;
    // Code 1 after 9999 ms counts; after 10000 ms, or with code 0, it does not.
    const bool atOnce = *exitCode != 0 && started_.elapsed() < kAtOnceMs;
    game_.reset();
    looks_.stop();
    emit Ended(*exitCode, atOnce);
}

}  // namespace launcher
