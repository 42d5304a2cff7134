/*
 * Stretches the picture over a given area and keeps the animation in its middle, so it has to be
 * laid out again whenever that area changes.
 */
#include "app/window/news/NewsOverlay.h"

#include "app/window/art/Art.h"
#include "app/window/news/GifAnimation.h"
#include "core/locale/Localizer.h"
#include "core/trace/CallTrace.h"

namespace launcher {

NewsOverlay::NewsOverlay(QImage overlay, QWidget* parent)
    : PictureWindow(std::move(overlay), parent), animation_(new GifAnimation(art::kLoading, this)) {
    setAccessibleName(QString::fromStdString(getL("SEARCH_NEWS_SERVER")));
}

void NewsOverlay::Layout(QSize area) {
    TRACE_FUNCTION();
    setGeometry(0, 0, area.width(), area.height());
    constexpr int kHalf = GifAnimation::kSide / 2;
    // move() takes the top left corner, hence half a side less than the centre: an area 708 wide
    // puts it at 354 - kHalf.
    animation_->move(area.width() / 2 - kHalf, area.height() / 2 - kHalf);
    animation_->Start();
}

}  // namespace launcher
