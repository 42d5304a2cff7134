#pragma once
// Every picture of the launcher, drawn at a scale: 1 for ordinary screens, 2
// for high-density ones. Sizes are given at scale 1.

#include <QImage>
#include <QList>
#include <QRectF>

class QPainter;

namespace launcher::art {

enum class ButtonGlyph { Play, Check, Confirm, Settings, Minimise, Close };

// 720 x 540; the news area (6, 85) 708 x 385 stays plain black.
QImage DrawBackground(qreal scale);
// 720 x 540, the settings dialog: the same header, a black panel at
// (12, 115) 346 x 90 behind the dialog's controls.
QImage DrawSettingsBackground(qreal scale);
// Four frames side by side: normal, hover, pressed, disabled. 32 x 32 for Play,
// Check and Confirm (the dialogs' OK), 19 x 19 for the small window buttons.
QImage DrawButtonStrip(ButtonGlyph glyph, qreal scale);
// Two frames of 445 x 25 stacked: the empty bar above the full one.
QImage DrawProgressBar(qreal scale);
// 708 x 384, shown over the news view while its page loads.
QImage DrawOverlay(qreal scale);
// The frames of the 76 x 76 loading animation, white on black.
QList<QImage> DrawLoadingFrames(qreal scale);
// The application icon, 256 x 256 at scale 1.
QImage DrawIcon(qreal scale);

// The emblem (a sun rising over a shore inside a ring), fitted into `box`.
void DrawEmblem(QPainter& painter, const QRectF& box);

}  // namespace launcher::art
