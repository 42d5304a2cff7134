#include "app/window/settings/DownloadReportBox.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

#include "core/trace/CallTrace.h"

namespace launcher {
namespace {

// The frame is drawn with this much room around its 8 pixel core.
int Gap(int mark) { return (mark - 8) / 2; }

}  // namespace

DownloadReportBox::DownloadReportBox(std::function<bool()> switchOn, QWidget* parent)
    : QAbstractButton(parent), switchOn_(std::move(switchOn)) {
    TRACE_FUNCTION();
}

QRect DownloadReportBox::MarkRect(const QRect& area, int mark) {
    const int centre = (area.top() + area.top() + area.height()) / 2;
    return QRect(area.left(), centre - mark / 2, mark + Gap(mark), 2 * (mark / 2));
}

QRect DownloadReportBox::TextRect(const QRect& area, int mark) { return area.adjusted(mark + 2 * Gap(mark), 2, 0, 0); }

int DownloadReportBox::MarkSize() const { return style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this); }

void DownloadReportBox::paintEvent(QPaintEvent*) {
    TRACE_FUNCTION();
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    const int mark = MarkSize();

    painter.setPen(Qt::white);
    painter.drawText(TextRect(rect(), mark), Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic, text());

    // A plain frame, checked or not: no hover or pressed look, as the switch
    // is the only state it shows.
    QStyleOptionButton frame;
    frame.initFrom(this);
    frame.rect = MarkRect(rect(), mark);
    frame.state = QStyle::State_Enabled | (switchOn_() ? QStyle::State_On : QStyle::State_Off);
    style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &frame, &painter, this);
}

}  // namespace launcher
