#include "app/window/controls/LabelLayout.h"

#include <algorithm>

#include "core/trace/CallTrace.h"

namespace launcher {
namespace {

QStringList LabelLines(const QString& label, const QFontMetrics& metrics, int labelWidth) {
    if (metrics.horizontalAdvance(label) > labelWidth && label.contains(' ')) {
        return label.split(' ', Qt::SkipEmptyParts);
    }
    return {label};
}

}  // namespace

LabelLayout LayOutLabel(const QString& label, const QFontMetrics& metrics, QSize frameSize, int labelWidth) {
    TRACE_FUNCTION();
    const QStringList texts = LabelLines(label, metrics, labelWidth);
    const int lineHeight = metrics.height();
    const int count = int(texts.size());
    // The block is reckoned 2n - 2 pixels taller per line than it is drawn, which
    // sets a label of several lines a little above the picture's middle.
    const int offset = std::max(0, (frameSize.height() - count * (lineHeight + 2 * count - 2)) / 2);

    LabelLayout layout;
    layout.hitSize = frameSize;
    for (int i = 0; i < count; ++i) {
        const QRect rect(frameSize.width() + 2, offset + i * lineHeight, labelWidth - 2, lineHeight);
        layout.lines.append({texts[i], rect});
        layout.hitSize.setWidth(
            std::max(layout.hitSize.width(), frameSize.width() + 1 + metrics.horizontalAdvance(texts[i])));
    }
    return layout;
}

}  // namespace launcher
