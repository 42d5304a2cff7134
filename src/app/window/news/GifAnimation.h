#pragma once
// The loading animation: plays a GIF frame by frame on a timer of the window's
// thread. Each frame stays for its own delay; after the last one the area is
// filled white and the frames start again. A picture of one frame is drawn
// once and needs no timer.

#include <QImage>
#include <QList>
#include <QString>
#include <QTimer>
#include <QWidget>

namespace launcher {

// How long a frame stays, from its delay in hundredths of a second: the short
// delays that some pictures use for "as fast as possible" are slowed to 100 ms.
int GifFrameDurationMs(int delayHundredths);

struct GifFrames {
    QList<QImage> images;
    QList<int> durationsMs;  // one per image
};

// Empty, with a log line, when the picture cannot be read.
GifFrames ReadGifFrames(const QString& path);

class GifAnimation : public QWidget {
    Q_OBJECT

public:
    static constexpr int kSide = 76;

    GifAnimation(const QString& path, QWidget* parent);

    // Shows the first frame; plays on only when there is more than one.
    void Start();
    void Stop();
    // What the timer does when the current frame's time is up.
    void Step();

    bool Playing() const { return timer_.isActive(); }
    int FrameCount() const { return int(frames_.images.size()); }
    int CurrentFrame() const { return current_; }
    // How long the current frame stays.
    int CurrentDurationMs() const { return timer_.interval(); }
    // What the animation shows now.
    const QImage& Canvas() const { return canvas_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    // Hidden (the page has loaded, the window sits in the tray) it rests
    // instead of waking the launcher ten times a second.
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void ShowFrame(int index);

    GifFrames frames_;
    QImage canvas_;
    QTimer timer_;
    int current_ = -1;
    bool resting_ = false;
};

}  // namespace launcher
