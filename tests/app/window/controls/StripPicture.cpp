/*
 * Builds test pictures in memory, saves them as PNG for the code under test to load, and reads
 * back single pixels of drawn widgets.
 */
#include "StripPicture.h"

#include <QPainter>
#include <QWidget>

namespace launcher {

StripPicture::StripPicture(QSize frameSize, const QList<QColor>& colours, Qt::Orientation orientation) {
    const int count = int(colours.size());
    const QSize whole = orientation == Qt::Horizontal ? QSize(frameSize.width() * count, frameSize.height())
                                                      : QSize(frameSize.width(), frameSize.height() * count);
    // QImage starts uninitialised; the loop below covers it fully because its size is exactly
    // count frames.
    image_ = QImage(whole, QImage::Format_ARGB32);
    QPainter painter(&image_);
    for (int i = 0; i < count; ++i) {
        const QPoint corner =
            orientation == Qt::Horizontal ? QPoint(frameSize.width() * i, 0) : QPoint(0, frameSize.height() * i);
        painter.fillRect(QRect(corner, frameSize), colours[i]);
    }
}

void StripPicture::Paint(const QRect& area, const QColor& colour) {
    QPainter painter(&image_);
    // Source mode replaces alpha too, so a transparent colour cuts a hole instead of blending to
    // no effect.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(area, colour);
}

// Saves on each call, so Paint has to come first. The file lives as long as folder_.
QString StripPicture::Path() {
    const QString path = folder_.filePath("strip.png");
    image_.save(path);
    return path;
}

QColor PixelOf(QWidget& widget, QPoint at) {
    QWidget& drawn = widget.parentWidget() ? *widget.parentWidget() : widget;
    const QImage shot = drawn.grab().toImage();
    return shot.pixelColor(widget.parentWidget() ? widget.mapToParent(at) : at);
}

}  // namespace launcher
