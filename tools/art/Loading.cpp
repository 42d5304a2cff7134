#include <QPainter>
#include <QRadialGradient>
#include <QtMath>

#include "Canvas.h"
#include "Palette.h"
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
    painter.fillRect(QRect(QPoint(0, 0), kOverlay), Qt::black);
    // A faint halo where the animation turns, in the middle.
    const QPointF centre(kOverlay.width() / 2.0, kOverlay.height() / 2.0);
    QRadialGradient halo(centre, 120);
    QColor tint = kAccentDeep;
    tint.setAlpha(70);
    halo.setColorAt(0, tint);
    halo.setColorAt(1, Qt::transparent);
    painter.fillRect(QRect(QPoint(0, 0), kOverlay), halo);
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
            const int level = qMax(30, 255 - behind * 30);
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
