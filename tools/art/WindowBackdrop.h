#pragma once
// The pieces every 720 x 540 window picture shares, so the main window and
// its dialogs look like one program.

#include <QPainter>

namespace launcher::art {

// The slate gradient over the whole window, lit behind the emblem in the header.
void DrawSlate(QPainter& painter);
// The emblem and the game's name in the header.
void DrawTitle(QPainter& painter);
// A one-pixel accent line across the window's content width at `y`, fading at both ends.
void DrawHairline(QPainter& painter, qreal y);

}  // namespace launcher::art
