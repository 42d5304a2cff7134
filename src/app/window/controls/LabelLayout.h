#pragma once
// Where a button's label goes: right of the picture, one line, or one word per
// line when it does not fit, centred as a block on the picture's height.

#include <QFontMetrics>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

namespace launcher {

struct LabelLine {
    QString text;
    QRect rect;  // the text is drawn bottom-aligned into it and clipped at its right end
};

struct LabelLayout {
    QList<LabelLine> lines;
    QSize hitSize;  // the picture widened to the drawn label
};

LabelLayout LayOutLabel(const QString& label, const QFontMetrics& metrics, QSize frameSize, int labelWidth);

}  // namespace launcher
