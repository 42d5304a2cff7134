/*
 * Opens a painter on a cleared image and scales it once; Finish ends that painter before
 * converting, so the picture is complete when it is copied.
 */
#include "Canvas.h"

namespace launcher::art {

Canvas::Canvas(QSize logicalSize, qreal scale) : image_(logicalSize * scale, QImage::Format_ARGB32_Premultiplied) {
    image_.fill(Qt::transparent);
    painter_.begin(&image_);
    painter_.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    painter_.scale(scale, scale);
}

QImage Canvas::Finish() {
    painter_.end();
    return image_.convertToFormat(QImage::Format_ARGB32);
}

}  // namespace launcher::art
