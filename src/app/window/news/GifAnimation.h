#pragma once
// The loading animation: plays a GIF frame by frame on a timer of the window's
// thread. Each frame stays for its own delay; after the last one the area is
// filled white and the frames start again. A picture of one frame is drawn
// once and needs no timer. Frames are decoded one at a time as they come up,
// never all at once: the animation costs one frame of memory and nothing
// before the window's first picture but its first frame.

#include <QImage>
#include <QImageReader>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <memory>

namespace launcher {

// How long a frame stays, from its delay in hundredths of a second: the short
// delays that some pictures use for "as fast as possible" are slowed to 100 ms.
int GifFrameDurationMs(int delayHundredths);

class GifAnimation : public QWidget {
    Q_OBJECT

public:
    static constexpr int kSide = 76;

    GifAnimation(const QString& path, QWidget* parent);
    ~GifAnimation() override;

    // Shows the first frame; plays on only when there is more than one. A
    // picture that cannot be read shows nothing, with a log line.
    void Start();
    void Stop();
    // What the timer does when the current frame's time is up.
    void Step();

    bool Playing() const { return timer_.isActive(); }
    // Known once started: 0 when the picture cannot be read.
    int FrameCount() const { return frameCount_; }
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
    // Reads frame `index`: 0 (from the top of the file again), or the one
    // after the current frame.
    bool ReadFrame(int index, QImage* frame, int* durationMs);
    // Draws `frame` over what the area shows and times the next step.
    void Draw(const QImage& frame);

    QString path_;
    std::unique_ptr<QImageReader> reader_;
    int frameCount_ = 0;
    QImage canvas_;
    QTimer timer_;
    int current_ = -1;
    int currentDurationMs_ = 0;
    bool resting_ = false;
};

}  // namespace launcher
