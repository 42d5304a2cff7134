#pragma once
// Pictures for the control tests: strips of solid frames written to a
// temporary folder, so each frame can be told from the others by its colour.

#include <QColor>
#include <QImage>
#include <QList>
#include <QString>
#include <QTemporaryDir>

namespace launcher {

class StripPicture {
public:
    // Frames of `frameSize` side by side (or stacked, for the status bar), one colour each.
    StripPicture(QSize frameSize, const QList<QColor>& colours, Qt::Orientation orientation = Qt::Horizontal);

    // Paints `colour` over a rectangle of the picture before it is saved.
    void Paint(const QRect& area, const QColor& colour);
    QString Path();

private:
    QTemporaryDir folder_;
    QImage image_;
};

// The colour of one pixel of the widget as drawn over its parent (or alone).
QColor PixelOf(QWidget& widget, QPoint at);

}  // namespace launcher
