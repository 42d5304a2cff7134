#pragma once
// The loading picture over the news view, with the animation in its centre.
// It covers the view from the start of a news load until the page is there,
// and stays while the news server does not answer.

#include <QSize>

#include "app/window/controls/PictureWindow.h"

namespace launcher {

class GifAnimation;

class NewsOverlay : public PictureWindow {
    Q_OBJECT

public:
    // `overlay`: the picture under the animation.
    NewsOverlay(QImage overlay, QWidget* parent);

    // Covers `area` from the parent's corner and centres the animation; the
    // first call starts it.
    void Layout(QSize area);

    GifAnimation* Animation() const { return animation_; }

private:
    GifAnimation* animation_;
};

}  // namespace launcher
