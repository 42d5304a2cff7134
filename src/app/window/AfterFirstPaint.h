#pragma once
// Work the player does not need to see the window: done once the window has
// painted for the first time, in a later turn of the event loop, so that the
// first picture reaches the screen without waiting for it.

#include <functional>

class QObject;
class QWidget;

namespace launcher {

// `work` runs once, after `window`'s first paint, unless `context` is gone by then.
void RunAfterFirstPaint(QWidget& window, QObject* context, std::function<void()> work);

}  // namespace launcher
