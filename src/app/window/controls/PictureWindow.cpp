#include "app/window/controls/PictureWindow.h"

#include <QPaintEvent>
#include <QPainter>

#include "app/window/art/Art.h"
#include "core/trace/CallTrace.h"

namespace launcher {

PictureWindow::PictureWindow(const QString& picture, QWidget* parent)
    : QWidget(parent), picture_(art::LoadPicture(picture)) {
    TRACE_FUNCTION();
    resize(picture_.deviceIndependentSize().toSize());
}

void PictureWindow::paintEvent(QPaintEvent*) {
    TRACE_FUNCTION();
    if (picture_.isNull()) return;
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), picture_);
}

}  // namespace launcher
