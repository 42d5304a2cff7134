/*
 * Holds work back until a window's first paint: an event filter waits for the paint event, unhooks
 * itself and queues the work on a zero timer.
 */
#include "app/window/AfterFirstPaint.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace launcher {
namespace {

class FirstPaintWatcher : public QObject {
public:
    // As a child of `context`, the watcher dies with it, and the filter and a pending timer go
    // too.
    FirstPaintWatcher(QWidget& window, QObject* context, std::function<void()> work)
        : QObject(context), window_(&window), work_(std::move(work)) {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::Paint) {
            // Unhooked before the timer fires, so a second paint cannot queue the work twice.
            window_->removeEventFilter(this);
            // The paint in progress ends first; the work comes in a turn of its own.
            QTimer::singleShot(0, this, [this] {
                work_();
                deleteLater();
            });
        }
        return false;
    }

private:
    QPointer<QWidget> window_;
    std::function<void()> work_;
};

}  // namespace

void RunAfterFirstPaint(QWidget& window, QObject* context, std::function<void()> work) {
    new FirstPaintWatcher(window, context, std::move(work));
}

}  // namespace launcher
