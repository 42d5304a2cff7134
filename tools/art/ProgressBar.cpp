/*
 * Paints the launcher's progress bar as one picture of 445 x 50 units, the empty groove in the
 * upper half and the filled bar in the lower. Each half has its own helper that works only from
 * the frame it is handed, so both share one size and one corner radius.
 */
#include <QLinearGradient>
#include <QPainter>

#include "Canvas.h"
#include "Palette.h"
#include "Pictures.h"

namespace launcher::art {
namespace {

constexpr QSize kBar(445, 25);
constexpr qreal kCorner = 4;

void DrawEmpty(QPainter& painter, const QRectF& frame) {
    QLinearGradient groove(frame.topLeft(), frame.bottomLeft());
    groove.setColorAt(0, kInk);
    groove.setColorAt(1, kControl);
    painter.setPen(QPen(kPanelEdge, 1));
    painter.setBrush(groove);
    // The half-unit inset keeps the one-unit outline wholly inside the frame; without it, half the
    // line would spill into the other frame or off the picture.
    painter.drawRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), kCorner, kCorner);
}

void DrawFull(QPainter& painter, const QRectF& frame) {
    // Dark enough at every point for the white status text on it.
    QLinearGradient fill(frame.topLeft(), frame.topRight());
    fill.setColorAt(0, kAccentDeep.darker(115));
    fill.setColorAt(1, kAccentDeep.lighter(125));
    QColor rim = kAccent;
    rim.setAlpha(200);
    painter.setPen(QPen(rim, 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), kCorner, kCorner);

    QLinearGradient gloss(frame.topLeft(), QPointF(frame.left(), frame.center().y()));
    gloss.setColorAt(0, QColor(255, 255, 255, 50));
    gloss.setColorAt(1, QColor(255, 255, 255, 8));
    painter.setPen(Qt::NoPen);
    painter.setBrush(gloss);
    // The sheen starts at 1.5 and is 25 / 2 - 1 = 11.5 high, so it ends at 13, just past the
    // middle.
    painter.drawRoundedRect(QRectF(frame.left() + 1.5, frame.top() + 1.5, frame.width() - 3, frame.height() / 2 - 1),
                            kCorner - 1, kCorner - 1);
}

}  // namespace

QImage DrawProgressBar(qreal scale) {
    Canvas canvas(QSize(kBar.width(), kBar.height() * 2), scale);
    QPainter& painter = canvas.Painter();
    DrawEmpty(painter, QRectF(QPointF(0, 0), kBar));
    DrawFull(painter, QRectF(QPointF(0, kBar.height()), kBar));
    return canvas.Finish();
}

}  // namespace launcher::art
