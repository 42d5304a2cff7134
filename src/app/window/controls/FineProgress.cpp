#include "app/window/controls/FineProgress.h"

#include <QPaintEvent>
#include <QPainter>
#include <algorithm>

#include "app/window/controls/AccessibleRoles.h"
#include "core/trace/CallTrace.h"

namespace launcher {
namespace {

constexpr int kOpaque = 255;
constexpr int kFontPixels = 12;
constexpr int kTextInsetX = 5;
constexpr int kTextInsetY = 2;
// The columns of the bar's rounded right end.
constexpr int kEndColumns = 12;

}  // namespace

FineProgress::FineProgress(QImage picture, QWidget* parent) : QWidget(parent), picture_(std::move(picture)) {
    TRACE_FUNCTION();
    const QSizeF logical = picture_.deviceIndependentSize();
    frameSize_ = QSize(int(logical.width()), int(logical.height()) / 2);
    font_.setPixelSize(kFontPixels);
    font_.setStyleHint(QFont::SansSerif, QFont::PreferAntialias);
    font_.setWeight(QFont::Normal);
    resize(frameSize_);
    InstallAccessibleRoles();
}

void FineProgress::SetText(const QString& text) {
    TRACE_FUNCTION();
    if (text == text_) return;
    text_ = text;
    // The status is what the bar says out loud.
    setAccessibleName(text_);
    update();
}

void FineProgress::SetPosition(int position) {
    TRACE_FUNCTION();
    position = std::clamp(position, 0, kOpaque);
    if (position == position_) return;
    position_ = position;
    update();
}

// Qt draws every widget into one back buffer and shows it whole, so the
// repaints of every status tick do not flicker.
// Narrower than its picture (a long label beside it took the room), the bar
// keeps its rounded right end: the picture's middle gives way.
void FineProgress::DrawFrame(QPainter& painter, int frame) const {
    const qreal ratio = picture_.devicePixelRatio();
    const int shown = std::min(width(), frameSize_.width());
    const int end = std::min(kEndColumns, shown / 2);
    const int body = shown - end;
    const int top = int(frame * frameSize_.height() * ratio);
    const int sourceHeight = int(frameSize_.height() * ratio);
    painter.drawImage(QRect(0, 0, body, frameSize_.height()), picture_,
                      QRect(0, top, int(body * ratio), sourceHeight));
    painter.drawImage(QRect(body, 0, end, frameSize_.height()), picture_,
                      QRect(int((frameSize_.width() - end) * ratio), top, int(end * ratio), sourceHeight));
}

void FineProgress::paintEvent(QPaintEvent*) {
    TRACE_FUNCTION();
    if (picture_.isNull()) return;
    QPainter painter(this);
    DrawFrame(painter, 0);
    // The full bar does not grow: it fades in over the empty one as the position rises.
    painter.setOpacity(position_ / qreal(kOpaque));
    DrawFrame(painter, 1);
    painter.setOpacity(1.0);

    painter.setFont(font_);
    painter.setPen(Qt::white);
    painter.drawText(rect().adjusted(kTextInsetX, kTextInsetY, -kTextInsetX, -kTextInsetY),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip, text_);
}

}  // namespace launcher
