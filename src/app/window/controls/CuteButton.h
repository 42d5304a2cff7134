#pragma once
// A button drawn from a picture of four frames side by side (normal, hover,
// pressed, disabled), with an optional localised label right of the picture.

#include <QAbstractButton>
#include <QBasicTimer>
#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>

namespace launcher {

class CuteButton : public QAbstractButton {
    Q_OBJECT

public:
    enum Frame : int { kNormal = 0, kHover = 1, kPressed = 2, kDisabled = 3 };

    // `picture`: four frames side by side (normal, hover, pressed, disabled); null draws nothing.
    // `labelKey`: locale key of the label (empty: no label); `labelColours`: text colour per frame
    // (an invalid colour falls back to the first one, and that to white).
    CuteButton(QImage picture, const QString& labelKey, std::array<QColor, 4> labelColours, int labelWidth,
               QWidget* parent);

    // The parent repainted its background: the whole button is drawn again over it.
    void RefreshBackground();
    // The label is always drawn whole on one line: the button grows to the
    // right as far as `rightEdge()` (in the parent) and then moves left of
    // where it stood when this was called, and back as the label shortens.
    void LetLabelGrow(std::function<int()> rightEdge);

    // The locale key of what the button does, for a button without a label:
    // the name assistive technology reads out.
    void SetAccessibleKey(const QString& key);

    int FrameIndex() const { return frame_; }
    QSize FrameSize() const { return frameSize_; }
    // The area, from the top-left corner, in which the pointer counts as on the button.
    QSize HitSize() const { return hitSize_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
    QSize sizeHint() const override;

private:
    void TrackPointer(const QPoint& pos);
    void ShowFrame(int frame);
    QColor LabelColour() const;
    void DrawFocusRing(QPainter& painter) const;
    // The name read out, in the current language.
    QString SpokenName() const;
    bool InHitArea(const QPoint& pos) const;

    QImage picture_;
    QSize frameSize_;
    int labelWidth_;
    QString labelKey_;
    QString accessibleKey_;
    std::function<int()> rightEdge_;
    int homeX_ = 0;  // where the button stands while its label fits
    std::array<QColor, 4> labelColours_;
    QSize hitSize_;
    int frame_ = kNormal;
    bool captured_ = false;
    bool keyboardFocus_ = false;
    QBasicTimer hoverTimer_;
};

}  // namespace launcher
