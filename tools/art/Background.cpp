/*
 * Paints the launcher window's background in logical pixels, back to front: slate, title, upper
 * hairline, news panel, footer. DrawBackground runs the steps on one Canvas painter, and each sets
 * the pen and brush it needs, since nothing is restored between them. The positions hang on
 * kNewsArea, so moving it also moves the hairlines and the lower edge of the header light, but not
 * the title or the progress slot.
 */
#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

#include "Canvas.h"
#include "Palette.h"
#include "Pictures.h"
#include "WindowBackdrop.h"

namespace launcher::art {
namespace {

constexpr QSize kWindow(720, 540);
// The news view covers this rectangle; the window shows it black until then.
constexpr QRect kNewsArea(6, 85, 708, 385);
constexpr QRect kProgressSlot(10, 493, 445, 25);

void DrawNewsPanel(QPainter& painter) {
    painter.setPen(QPen(kPanelEdge, 1));
    painter.setBrush(Qt::NoBrush);
    // The half pixel outwards centres the 1-pixel pen on the pixels just outside the area, so the
    // black fill that follows leaves the edge visible.
    painter.drawRect(QRectF(kNewsArea).adjusted(-0.5, -0.5, 0.5, 0.5));
    painter.fillRect(kNewsArea, Qt::black);
}

void DrawFooter(QPainter& painter) {
    // QRect::bottom() is the last row inside, 85 + 385 - 1 = 469, so the line lies at 477.
    DrawHairline(painter, kNewsArea.bottom() + 8);
    // A recess for the status bar, one pixel around it.
    painter.setPen(Qt::NoPen);
    painter.setBrush(kInk);
    painter.drawRoundedRect(QRectF(kProgressSlot).adjusted(-1, -1, 1, 1), 5, 5);
}

}  // namespace

void DrawSlate(QPainter& painter) {
    QLinearGradient slate(0, 0, 0, kWindow.height());
    slate.setColorAt(0, kSlateTop);
    slate.setColorAt(1, kSlateBottom);
    painter.fillRect(QRect(QPoint(0, 0), kWindow), slate);

    // A soft light behind the emblem, so the header does not look flat.
    QRadialGradient light(QPointF(60, 40), 260);
    QColor tint = kAccent;
    tint.setAlpha(40);
    light.setColorAt(0, tint);
    light.setColorAt(1, Qt::transparent);
    // The light reaches 260 pixels, but the fill stops at the top of the news area, row 85.
    painter.fillRect(QRect(0, 0, kWindow.width(), kNewsArea.top()), light);
}

void DrawHairline(QPainter& painter, qreal y) {
    // The line is clear at both ends and steady over its middle half, from about x = 183 to 536.
    QLinearGradient fade(kNewsArea.left(), 0, kNewsArea.right(), 0);
    QColor edge = kAccent;
    edge.setAlpha(0);
    QColor middle = kAccent;
    middle.setAlpha(120);
    fade.setColorAt(0, edge);
    fade.setColorAt(0.25, middle);
    fade.setColorAt(0.75, middle);
    fade.setColorAt(1, edge);
    painter.fillRect(QRectF(kNewsArea.left(), y, kNewsArea.width(), 1), fade);
}

void DrawTitle(QPainter& painter) {
    DrawEmblem(painter, QRectF(18, 14, 54, 54));

    QFont title("DejaVu Sans");
    title.setPixelSize(26);
    title.setWeight(QFont::Bold);
    title.setLetterSpacing(QFont::AbsoluteSpacing, 4);
    painter.setFont(title);
    painter.setPen(kTitle);
    // The point is the left end of the text's baseline, not its top corner.
    painter.drawText(QPointF(86, 44), "OSTRAND");

    QFont subtitle("DejaVu Sans");
    subtitle.setPixelSize(12);
    subtitle.setWeight(QFont::DemiBold);
    subtitle.setLetterSpacing(QFont::AbsoluteSpacing, 7.5);
    painter.setFont(subtitle);
    painter.setPen(kAccent);
    painter.drawText(QPointF(88, 63), "ONLINE");
}

QImage DrawBackground(qreal scale) {
    Canvas canvas(kWindow, scale);
    QPainter& painter = canvas.Painter();
    DrawSlate(painter);
    DrawTitle(painter);
    DrawHairline(painter, kNewsArea.top() - 6);
    DrawNewsPanel(painter);
    DrawFooter(painter);
    // RGB32 carries no alpha, which is why the slate has to cover the whole window first.
    return canvas.Finish().convertToFormat(QImage::Format_RGB32);
}

}  // namespace launcher::art
