#include <QPainter>

#include "Canvas.h"
#include "Palette.h"
#include "Pictures.h"
#include "WindowBackdrop.h"

namespace launcher::art {
namespace {

constexpr QSize kWindow(720, 540);
// The dialog's header ends where the main window's news area begins.
constexpr qreal kHeaderBottom = 85;
// Behind the download-report box, the language label and the language list,
// which draw on black.
constexpr QRect kControlsPanel(12, 115, 346, 90);
// Above the OK button, as the main window's line above its status bar.
constexpr qreal kFooterLine = 477;

void DrawControlsPanel(QPainter& painter) {
    painter.setPen(QPen(kPanelEdge, 1));
    painter.setBrush(Qt::black);
    painter.drawRoundedRect(QRectF(kControlsPanel).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
}

// A large faint emblem fills the empty right half without drawing the eye.
void DrawWatermark(QPainter& painter) {
    painter.save();
    painter.setOpacity(0.08);
    DrawEmblem(painter, QRectF(440, 150, 230, 230));
    painter.restore();
}

}  // namespace

QImage DrawSettingsBackground(qreal scale) {
    Canvas canvas(kWindow, scale);
    QPainter& painter = canvas.Painter();
    DrawSlate(painter);
    DrawTitle(painter);
    DrawHairline(painter, kHeaderBottom - 6);
    DrawControlsPanel(painter);
    DrawWatermark(painter);
    DrawHairline(painter, kFooterLine);
    return canvas.Finish().convertToFormat(QImage::Format_RGB32);
}

}  // namespace launcher::art
