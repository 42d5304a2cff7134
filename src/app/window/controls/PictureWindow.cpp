/*
 * Paints one stored picture, unscaled, at the widget's origin; a null picture leaves the widget's
 * area as it is.
 */
#include "app/window/controls/PictureWindow.h"

#include <QPaintEvent>
#include <QPainter>

#include "app/window/controls/AccessibleRoles.h"
#include "core/trace/CallTrace.h"

namespace launcher {

PictureWindow::PictureWindow(QImage picture, QWidget* parent) : QWidget(parent), picture_(std::move(picture)) {
    TRACE_FUNCTION();
    // With a device pixel ratio of 2, a picture 200 pixels wide gives a widget 100 wide.
    resize(picture_.deviceIndependentSize().toSize());
    InstallAccessibleRoles();
}

void PictureWindow::paintEvent(QPaintEvent*) {
    TRACE_FUNCTION();
    if (picture_.isNull()) return;
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), picture_);
}

}  // namespace launcher
