/*
 * Paints the round emblem into any box, back to front: a dark disc, the sun with its glow, the sea
 * with its swells, and the ring last. Sizes are fractions of the box's shorter side, so the
 * proportions hold at any size. The caller's painter state is saved and restored.
 */
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include "Palette.h"
#include "Pictures.h"

namespace launcher::art {

void DrawEmblem(QPainter& painter, const QRectF& box) {
    const qreal side = qMin(box.width(), box.height());
    const QRectF square(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
    const qreal ring = side * 0.07;
    const QRectF inner = square.adjusted(ring, ring, -ring, -ring);

    painter.save();
    QRadialGradient depth(inner.center(), inner.width() / 2);
    depth.setColorAt(0, kSlateTop.lighter(130));
    depth.setColorAt(1, kInk);
    painter.setPen(Qt::NoPen);
    painter.setBrush(depth);
    painter.drawEllipse(inner);

    // Everything inside stays within the ring.
    QPainterPath disc;
    disc.addEllipse(inner);
    painter.setClipPath(disc);

    const qreal horizon = inner.top() + inner.height() * 0.60;
    const qreal sunRadius = inner.width() * 0.24;
    const QPointF sunCentre(inner.center().x(), horizon);
    QRadialGradient glow(sunCentre, sunRadius * 2.4);
    QColor haze = kGold;
    haze.setAlpha(90);
    glow.setColorAt(0, haze);
    glow.setColorAt(1, Qt::transparent);
    painter.setBrush(glow);
    painter.drawRect(inner);
    painter.setBrush(kGold);
    // Half a turn from three o'clock, in sixteenths of a degree, gives the upper half of the sun,
    // its flat side on the horizon.
    painter.drawPie(QRectF(sunCentre.x() - sunRadius, horizon - sunRadius, 2 * sunRadius, 2 * sunRadius), 0, 180 * 16);

    // The shore: the sea below the horizon and two swells on it.
    painter.setBrush(kAccentDeep.darker(160));
    painter.drawRect(QRectF(inner.left(), horizon, inner.width(), inner.bottom() - horizon));
    QPen swell(kAccent, side * 0.035, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(swell);
    painter.setBrush(Qt::NoBrush);
    for (int i = 0; i < 2; ++i) {
        const qreal y = horizon + inner.height() * (0.10 + 0.11 * i);
        // The second swell is lower and shorter: 21% below the horizon against 10%, reaching 22%
        // to each side against 30%.
        const qreal half = inner.width() * (0.30 - 0.08 * i);
        QPainterPath wave(QPointF(inner.center().x() - half, y));
        wave.cubicTo(QPointF(inner.center().x() - half / 2, y - side * 0.04),
                     QPointF(inner.center().x() + half / 2, y + side * 0.04), QPointF(inner.center().x() + half, y));
        painter.drawPath(wave);
    }
    // The ring lies outside the inner disc, so the clip would hide it.
    painter.setClipping(false);

    painter.setPen(QPen(kAccent, ring));
    // A pen straddles its outline; half a ring inwards, the stroke fills exactly the band between
    // the square and the inner disc.
    painter.drawEllipse(square.adjusted(ring / 2, ring / 2, -ring / 2, -ring / 2));
    painter.restore();
}

}  // namespace launcher::art
