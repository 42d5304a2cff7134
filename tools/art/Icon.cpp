/*
 * Draws the application icon, the emblem on a rounded slate tile. The tile's margin of 8 leaves
 * room for the outer half of its 4-pixel outline, so 6 clear pixels remain around it.
 */
#include <QLinearGradient>
#include <QPainter>

#include "Canvas.h"
#include "Palette.h"
#include "Pictures.h"

namespace launcher::art {

QImage DrawIcon(qreal scale) {
    constexpr QSize kIcon(256, 256);
    Canvas canvas(kIcon, scale);
    QPainter& painter = canvas.Painter();
    const QRectF tile(8, 8, 240, 240);
    QLinearGradient slate(tile.topLeft(), tile.bottomLeft());
    slate.setColorAt(0, kSlateTop.lighter(120));
    slate.setColorAt(1, kSlateBottom);
    painter.setPen(QPen(kHairline, 4));
    painter.setBrush(slate);
    painter.drawRoundedRect(tile, 48, 48);
    DrawEmblem(painter, tile.adjusted(26, 26, -26, -26));
    return canvas.Finish();
}

}  // namespace launcher::art
