#include "app/window/ScreenshotMoment.h"

#include "app/window/news/FallbackNewsBrowser.h"
#include "app/window/news/NewsOverlay.h"
#include "app/window/news/NewsView.h"

namespace launcher {

bool ScreenshotMoment::Tick(bool updateCompleted, bool newsSettled) {
    completedTicks_ = updateCompleted ? completedTicks_ + 1 : 0;
    settledTicks_ = newsSettled ? settledTicks_ + 1 : 0;
    // Each state on its second tick: what the first one changed has been
    // painted and has reached the display by then.
    const bool due = completedTicks_ >= 2 && (settledTicks_ >= 2 || completedTicks_ >= kNewsPatienceTicks);
    if (!due || taken_) return false;
    taken_ = true;
    return true;
}

bool NewsSettled(const NewsView& view) {
    if (dynamic_cast<const FallbackNewsBrowser*>(view.Browser())) return true;
    return view.Overlay()->isHidden();
}

}  // namespace launcher
