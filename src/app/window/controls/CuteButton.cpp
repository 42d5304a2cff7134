#include "app/window/controls/CuteButton.h"

#include <QCursor>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPen>
#include <QTimerEvent>
#include <algorithm>

#include "app/window/controls/LabelLayout.h"
#include "core/locale/Localizer.h"
#include "core/trace/CallTrace.h"

namespace launcher {
namespace {

constexpr int kFrameCount = 4;
// The leave of the hit area is checked this often while the button shows hover.
constexpr int kHoverCheckMs = 40;
// Pixels of exactly this colour are left out of every frame (red 255, green 0, blue 220).
constexpr QRgb kKeyColour = qRgb(0xff, 0x00, 0xdc);

QImage WithKeyColourTransparent(QImage picture) {
    if (picture.isNull()) return picture;
    picture = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < picture.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            if (qAlpha(line[x]) == 255 && (line[x] & RGB_MASK) == (kKeyColour & RGB_MASK)) line[x] = 0;
        }
    }
    return picture;
}

}  // namespace

CuteButton::CuteButton(QImage picture, const QString& labelKey, std::array<QColor, 4> labelColours, int labelWidth,
                       QWidget* parent)
    : QAbstractButton(parent),
      picture_(WithKeyColourTransparent(std::move(picture))),
      labelWidth_(labelKey.isEmpty() ? 0 : labelWidth),
      labelKey_(labelKey),
      labelColours_(labelColours) {
    TRACE_FUNCTION();
    const QSizeF logical = picture_.deviceIndependentSize();
    frameSize_ = QSize(int(logical.width()) / kFrameCount, int(logical.height()));
    hitSize_ = frameSize_;
    setCursor(Qt::PointingHandCursor);
    setMouseTracking(true);
    // Reached by Tab, not by a click: a ring after every click would only
    // clutter the picture.
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(SpokenName());
    resize(frameSize_.width() + labelWidth_, frameSize_.height());
}

void CuteButton::RefreshBackground() {
    TRACE_FUNCTION();
    // The parent's new background shows through the transparent pixels only
    // when the whole button is drawn again over it.
    update();
}

QSize CuteButton::sizeHint() const { return QSize(frameSize_.width() + labelWidth_, frameSize_.height()); }

void CuteButton::SetAccessibleKey(const QString& key) {
    accessibleKey_ = key;
    setAccessibleName(SpokenName());
}

QString CuteButton::SpokenName() const {
    const QString& key = labelKey_.isEmpty() ? accessibleKey_ : labelKey_;
    return key.isEmpty() ? QString() : QString::fromStdString(getL(key.toStdString()));
}

void CuteButton::DrawFocusRing(QPainter& painter) const {
    // Around the picture, in the labels' hover white with a dark edge, so
    // that it shows on the light and the dark parts of the skin alike.
    const QRectF ring = QRectF(QPointF(0, 0), QSizeF(frameSize_)).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(0, 0, 0, 160), 3));
    painter.drawRoundedRect(ring.adjusted(1, 1, -1, -1), 3, 3);
    painter.setPen(QPen(QColor(0xFF, 0xD0, 0x60), 1.5));
    painter.drawRoundedRect(ring.adjusted(1, 1, -1, -1), 3, 3);
    painter.restore();
}

void CuteButton::paintEvent(QPaintEvent*) {
    TRACE_FUNCTION();
    QPainter painter(this);
    if (!picture_.isNull()) {
        const qreal ratio = picture_.devicePixelRatio();
        const QRect source(qRound(frameSize_.width() * frame_ * ratio), 0, qRound(frameSize_.width() * ratio),
                           qRound(frameSize_.height() * ratio));
        painter.drawImage(QRect(QPoint(0, 0), frameSize_), picture_, source);
    }
    if (hasFocus() && keyboardFocus_) DrawFocusRing(painter);
    // A language switch repaints every button: the name read out follows it.
    if (const QString name = SpokenName(); name != accessibleName()) setAccessibleName(name);
    if (labelKey_.isEmpty()) return;

    const QString label = QString::fromStdString(getL(labelKey_.toStdString()));
    const QFontMetrics metrics = fontMetrics();
    // A growing label gets the room it needs; +2 for the gap after the picture.
    const int labelWidth = rightEdge_ ? std::max(labelWidth_, metrics.horizontalAdvance(label) + 2) : labelWidth_;
    const LabelLayout layout = LayOutLabel(label, metrics, frameSize_, labelWidth);
    painter.setPen(LabelColour());
    for (const LabelLine& line : layout.lines) {
        painter.drawText(line.rect, Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine, line.text);
    }
    hitSize_ = layout.hitSize;
    // From the first paint on the button is as wide as its picture and its drawn label.
    if (width() != hitSize_.width()) resize(hitSize_.width(), height());
    // Moved left only as far as the label needs: a shorter one, after a
    // language switch, takes the button back towards its own place.
    if (rightEdge_) {
        const int left = std::min(homeX_, rightEdge_() - width());
        if (left != x()) move(left, y());
    }
}

void CuteButton::LetLabelGrow(std::function<int()> rightEdge) {
    rightEdge_ = std::move(rightEdge);
    homeX_ = x();
    update();
}

QColor CuteButton::LabelColour() const {
    if (labelColours_[frame_].isValid()) return labelColours_[frame_];
    if (labelColours_[0].isValid()) return labelColours_[0];
    return Qt::white;
}

bool CuteButton::InHitArea(const QPoint& pos) const { return QRect(QPoint(0, 0), hitSize_).contains(pos); }

bool CuteButton::hitButton(const QPoint& pos) const { return InHitArea(pos); }

void CuteButton::ShowFrame(int frame) {
    if (frame == frame_) return;
    frame_ = frame;
    repaint();
}

void CuteButton::TrackPointer(const QPoint& pos) {
    if (!InHitArea(pos)) {
        ShowFrame(kNormal);
        return;
    }
    if (captured_) {
        ShowFrame(kPressed);
        return;
    }
    // A window is told when the pointer leaves it, but the hit area can be
    // smaller than the window: the timer notices the pointer leaving it.
    hoverTimer_.start(kHoverCheckMs, this);
    ShowFrame(kHover);
}

void CuteButton::mouseMoveEvent(QMouseEvent* event) {
    TrackPointer(event->position().toPoint());
    QAbstractButton::mouseMoveEvent(event);
}

void CuteButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) captured_ = true;
    TrackPointer(event->position().toPoint());
    QAbstractButton::mousePressEvent(event);
}

void CuteButton::mouseReleaseEvent(QMouseEvent* event) {
    // The frame stays as it is until the next move; the base sends the click
    // only when the release is inside the hit area.
    if (event->button() == Qt::LeftButton) captured_ = false;
    repaint();
    QAbstractButton::mouseReleaseEvent(event);
}

void CuteButton::leaveEvent(QEvent* event) {
    if (isEnabled() && !captured_) {
        hoverTimer_.stop();
        ShowFrame(kNormal);
    }
    QAbstractButton::leaveEvent(event);
}

void CuteButton::timerEvent(QTimerEvent* event) {
    if (event->timerId() != hoverTimer_.timerId()) {
        QAbstractButton::timerEvent(event);
        return;
    }
    if (InHitArea(mapFromGlobal(QCursor::pos()))) return;
    hoverTimer_.stop();
    if (isEnabled()) ShowFrame(kNormal);
}

void CuteButton::keyPressEvent(QKeyEvent* event) {
    // Space presses as with every button (the base); Enter too, as players expect.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        animateClick();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void CuteButton::focusInEvent(QFocusEvent* event) {
    QAbstractButton::focusInEvent(event);
    // The ring is for the player at the keyboard: focus that comes with the
    // window's activation would put it on the gear at every start.
    keyboardFocus_ = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason ||
                     event->reason() == Qt::ShortcutFocusReason;
    update();
}

void CuteButton::focusOutEvent(QFocusEvent* event) {
    QAbstractButton::focusOutEvent(event);
    update();
}

void CuteButton::changeEvent(QEvent* event) {
    QAbstractButton::changeEvent(event);
    if (event->type() != QEvent::EnabledChange) return;
    // A disabled button gets no pointer input, so it keeps this frame until enabled.
    hoverTimer_.stop();
    captured_ = false;
    ShowFrame(isEnabled() ? kNormal : kDisabled);
}

}  // namespace launcher
