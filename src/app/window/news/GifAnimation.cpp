#include "app/window/news/GifAnimation.h"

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

GifAnimation::GifAnimation(const QString& path, QWidget* parent) : QWidget(parent), path_(path) {
    TRACE_FUNCTION();
    resize(kSide, kSide);
    canvas_ = QImage(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
    canvas_.fill(Qt::white);
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &GifAnimation::Step);
}

GifAnimation::~GifAnimation() = default;

void GifAnimation::Start() {
    TRACE_FUNCTION();
    if (timer_.isActive()) return;
    reader_ = std::make_unique<QImageReader>(path_);
    frameCount_ = reader_->imageCount();
    current_ = -1;
    QImage first;
    int durationMs = 0;
    if (!ReadFrame(0, &first, &durationMs)) {
        LogLine("launcher: cannot read the animation " + path_.toStdString() + ": " +
                reader_->errorString().toStdString());
        frameCount_ = 0;
        reader_.reset();
        return;
    }
    // A picture that does not say how many frames it has plays as far as
    // its frames can be read.
    if (frameCount_ < 1) frameCount_ = 1;
    canvas_.fill(Qt::white);
    current_ = 0;
    currentDurationMs_ = durationMs;
    Draw(first);
}

void GifAnimation::Stop() {
    timer_.stop();
    resting_ = false;
}

bool GifAnimation::ReadFrame(int index, QImage* frame, int* durationMs) {
    if (index == 0 && current_ >= 0) reader_ = std::make_unique<QImageReader>(path_);
    if (!reader_ || !reader_->read(frame)) return false;
    // The delay read after a frame is that frame's own; Qt gives it in
    // milliseconds, the file in hundredths of a second.
    *durationMs = GifFrameDurationMs(reader_->nextImageDelay() / 10);
    return true;
}

void GifAnimation::Draw(const QImage& frame) {
    QPainter painter(&canvas_);
    painter.drawImage(QPoint(0, 0), frame);
    painter.end();
    update();
    if (frameCount_ > 1) timer_.start(currentDurationMs_);
}

void GifAnimation::Step() {
    if (frameCount_ < 1) return;
    int next = current_ + 1;
    QImage frame;
    int durationMs = 0;
    // A frame that cannot be read ends the round early, as the last one does.
    if (next == frameCount_ || !ReadFrame(next, &frame, &durationMs)) {
        next = 0;
        if (!ReadFrame(0, &frame, &durationMs)) {
            Stop();
            return;
        }
        canvas_.fill(Qt::white);
    }
    current_ = next;
    currentDurationMs_ = durationMs;
    Draw(frame);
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
    timer_.start(currentDurationMs_);
}

void GifAnimation::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), canvas_);
}

}  // namespace launcher
