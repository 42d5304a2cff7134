#pragma once
// A transparent picture of a logical size drawn at a scale (1 or 2), with a
// painter already scaled so drawing code uses logical coordinates.

#include <QImage>
#include <QPainter>
#include <QSize>

namespace launcher::art {

class Canvas {
public:
    Canvas(QSize logicalSize, qreal scale);
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    QPainter& Painter() { return painter_; }
    // Ends the drawing; the canvas is not drawn on afterwards.
    QImage Finish();

private:
    QImage image_;
    QPainter painter_;
};

}  // namespace launcher::art
