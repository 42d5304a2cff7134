#include "app/window/news/GifAnimation.h"

#include <QImageReader>
#include <QPaintEvent>
#include <QPainter>

#include "core/trace/CallTrace.h"
#include "core/trace/Log.h"

namespace launcher {
namespace {

constexpr int kShortestDelayHundredths = 4;
constexpr int kShortDelayDurationMs = 100;

}  // namespace

int GifFrameDurationMs(int delayHundredths) {
    if (delayHundredths <= kShortestDelayHundredths) return kShortDelayDurationMs;
    return delayHundredths * 10;
}

GifFrames ReadGifFrames(const QString& path) {
    TRACE_FUNCTION();
    GifFrames frames;
    QImageReader reader(path);
    QImage image;
    // The delay read after a frame is that frame's own; Qt gives it in
    // milliseconds, the file in hundredths of a second.
    while (reader.read(&image)) {
        frames.images.append(image.convertToFormat(QImage::Format_ARGB32_Premultiplied));
        frames.durationsMs.append(GifFrameDurationMs(reader.nextImageDelay() / 10));
    }
    if (frames.images.isEmpty()) {
        LogLine("launcher: cannot read the animation " + path.toStdString() + ": " +
                reader.errorString().toStdString());
    }
    return frames;
}

GifAnimation::GifAnimation(const QString& path, QWidget* parent) : QWidget(parent), frames_(ReadGifFrames(path)) {
    TRACE_FUNCTION();
    resize(kSide, kSide);
    canvas_ = QImage(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
    canvas_.fill(Qt::white);
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &GifAnimation::Step);
}

void GifAnimation::Start() {
    TRACE_FUNCTION();
    if (frames_.images.isEmpty() || timer_.isActive()) return;
    canvas_.fill(Qt::white);
    ShowFrame(0);
}

void GifAnimation::Stop() {
    timer_.stop();
    resting_ = false;
}

void GifAnimation::ShowFrame(int index) {
    current_ = index;
    QPainter painter(&canvas_);
    painter.drawImage(QPoint(0, 0), frames_.images[index]);
    painter.end();
    update();
    if (FrameCount() > 1) timer_.start(frames_.durationsMs[index]);
}

void GifAnimation::Step() {
    int next = current_ + 1;
    if (next == FrameCount()) {
        canvas_.fill(Qt::white);
        next = 0;
    }
    ShowFrame(next);
}

void GifAnimation::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!timer_.isActive()) return;
    timer_.stop();
    resting_ = true;
}

void GifAnimation::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!resting_) return;
    resting_ = false;
    timer_.start(frames_.durationsMs[current_]);
}

void GifAnimation::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), canvas_);
}

}  // namespace launcher
