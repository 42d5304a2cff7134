#pragma once
// Lets a frameless window (the main window, the settings dialog) be moved by
// pressing and dragging inside a band of it, as a title bar would.

#include <QObject>
#include <QPoint>
#include <QRect>
#include <optional>

class QMouseEvent;
class QWidget;

namespace launcher {

class DragBand : public QObject {
public:
    // Watches `window`'s own mouse events; `band` is in its coordinates. Owned by the window.
    DragBand(QWidget* window, QRect band);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool Press(const QMouseEvent& event);

    QWidget* window_;
    QRect band_;
    std::optional<QPoint> grabOffset_;
};

}  // namespace launcher
