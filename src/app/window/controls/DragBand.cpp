#include "app/window/controls/DragBand.h"

#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

#include "core/trace/CallTrace.h"

namespace launcher {

DragBand::DragBand(QWidget* window, QRect band) : QObject(window), window_(window), band_(band) {
    TRACE_FUNCTION();
    window_->installEventFilter(this);
}

bool DragBand::eventFilter(QObject* watched, QEvent* event) {
    if (watched != window_) return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: return Press(static_cast<QMouseEvent&>(*event));
    case QEvent::MouseMove: {
        const auto& move = static_cast<QMouseEvent&>(*event);
        if (!grabOffset_ || !(move.buttons() & Qt::LeftButton)) return false;
        window_->move(move.globalPosition().toPoint() - *grabOffset_);
        return true;
    }
    case QEvent::MouseButtonRelease: grabOffset_.reset(); return false;
    default: return false;
    }
}

bool DragBand::Press(const QMouseEvent& event) {
    TRACE_FUNCTION();
    if (event.button() != Qt::LeftButton || !band_.contains(event.position().toPoint())) return false;
    // The window manager moves the window where it can; elsewhere (no window
    // manager, or a Wayland session that refuses) the window follows the pointer itself.
    if (window_->windowHandle() && window_->windowHandle()->startSystemMove()) return true;
    grabOffset_ = event.globalPosition().toPoint() - window_->frameGeometry().topLeft();
    return true;
}

}  // namespace launcher
