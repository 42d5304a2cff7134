/*
 * Draws the two parts of the loading view: a black overlay with a faint emblem, and the frames of
 * a ring of dots meant for its middle. Each frame is a fresh canvas, and the bright dot moves on
 * by one per frame, so the last leads smoothly into the first.
 */
#include <QPainter>
#include <QtMath>

#include "Canvas.h"
#include "Pictures.h"

namespace launcher::art {
namespace {

constexpr QSize kOverlay(708, 384);
constexpr QSize kSpinner(76, 76);
constexpr int kDots = 12;

}  // namespace

QImage DrawOverlay(qreal scale) {
    Canvas canvas(kOverlay, scale);
    QPainter& painter = canvas.Painter();
    // Black like the animation's own background, which sits in the middle.
    painter.fillRect(QRect(QPoint(0, 0), kOverlay), Qt::black);
    painter.setOpacity(0.35);
    const qreal side = 44;
    // Half the spinner's height, 38, and a gap of 24 keep the emblem above the animation: it spans
    // y = 86 to 130, and the spinner starts at 154.
    DrawEmblem(painter, QRectF((kOverlay.width() - side) / 2, kOverlay.height() / 2.0 - 38 - 24 - side, side, side));
    return canvas.Finish().convertToFormat(QImage::Format_RGB32);
}

QList<QImage> DrawLoadingFrames(qreal scale) {
    QList<QImage> frames;
    const QPointF centre(kSpinner.width() / 2.0, kSpinner.height() / 2.0);
    for (int frame = 0; frame < kDots; ++frame) {
        Canvas canvas(kSpinner, scale);
        QPainter& painter = canvas.Painter();
        painter.fillRect(QRect(QPoint(0, 0), kSpinner), Qt::black);
        painter.setPen(Qt::NoPen);
        for (int dot = 0; dot < kDots; ++dot) {
            // The leading dot is brightest; the ones behind it fade out.
            const int behind = (frame - dot + kDots) % kDots;
            // The level falls by 30 per dot, 255, 225 and so on to 45, and stays at 30 from the
            // eighth dot behind.
            const int level = qMax(30, 255 - behind * 30);
            // The quarter turn back puts dot 0 at the top; with y downwards the dots then run
            // clockwise.
            const qreal angle = 2 * M_PI * dot / kDots - M_PI / 2;
            const QPointF at(centre.x() + 24 * qCos(angle), centre.y() + 24 * qSin(angle));
            painter.setBrush(QColor(level, level, level));
            painter.drawEllipse(at, 4.2, 4.2);
        }
        frames.append(canvas.Finish());
    }
    return frames;
}

}  // namespace launcher::art
