#pragma once
// The status bar: a full-bar picture faded in over an empty one by the
// position, with the status text printed on it.

#include <QFont>
#include <QImage>
#include <QSize>
#include <QString>
#include <QWidget>

class QPainter;

namespace launcher {

class FineProgress : public QWidget {
    Q_OBJECT

public:
    // `picture`: two frames stacked vertically, the empty bar above the full one.
    FineProgress(QImage picture, QWidget* parent);

    void SetText(const QString& text);
    // 0 shows only the empty bar, 255 only the full one; values outside are clamped.
    void SetPosition(int position);

    QString Text() const { return text_; }
    int Position() const { return position_; }
    QSize FrameSize() const { return frameSize_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void DrawFrame(QPainter& painter, int frame) const;

    QImage picture_;
    QSize frameSize_;
    int position_ = 0;
    QString text_;
    QFont font_;
};

}  // namespace launcher
